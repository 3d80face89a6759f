#pragma once
// Runs an event handler so that no exception crosses the event loop: an error goes to the
// program's one error display, the silent abort ends the handler quietly.
#include "app/Application.h"

#include <utility>

template <typename F> auto Handler(F f) {
    return [f = std::move(f)](auto&&... args) {
        try {
            f(std::forward<decltype(args)>(args)...);
        } catch (...) {
            TolvarinApplication::ShowCurrentException();
        }
    };
}
