#pragma once
// Runs an event handler so that no exception crosses the event loop: an error goes to the
// program's one error display, the silent abort ends the handler quietly. OnClick wires a button
// or a menu command to a handler run that way.
#include "app/Application.h"

#include <QAbstractButton>
#include <QAction>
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

// Runs handler each time the button is clicked (the command triggered), for as long as receiver
// exists.
template <typename F> void OnClick(QAbstractButton* button, QObject* receiver, F handler) {
    QObject::connect(button, &QAbstractButton::clicked, receiver,
                     Handler([handler = std::move(handler)](bool) { handler(); }));
}
template <typename F> void OnClick(QAction* command, QObject* receiver, F handler) {
    QObject::connect(command, &QAction::triggered, receiver,
                     Handler([handler = std::move(handler)](bool) { handler(); }));
}
