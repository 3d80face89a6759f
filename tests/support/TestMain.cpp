// The main of the test programs: a child routine when started as one, else the tests.
#include "Process.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    RunChildIfAsked(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
