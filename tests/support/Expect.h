/*
 * Defines EXPECT_ERROR_QX, which passes only when the statement throws ErrorQX with exactly the
 * expected message. If the statement finishes without throwing, it adds a failure naming the
 * expected text; other exception types are not caught.
 */
#pragma once
// EXPECT_ERROR_QX(statement, "message"): the statement raises ErrorQX with exactly that message.
#include "base/QX_Mem.h"

#include <gtest/gtest.h>

// The do-while(0) wrapper makes the macro a single statement that takes its trailing semicolon and
// fits after an if.
#define EXPECT_ERROR_QX(statement, expected)                                                                 \
    do {                                                                                                     \
        try {                                                                                                \
            statement;                                                                                       \
            ADD_FAILURE() << "no error, expected: " << (expected);                                           \
        } catch (const ErrorQX& e) {                                                                         \
            EXPECT_EQ(e.message(), std::string(expected));                                                   \
        }                                                                                                    \
    } while (0)
