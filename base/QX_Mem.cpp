/*
 * Throws ErrorQX or AbortQX for RaiseQX and AbortSilentQX, turns an exception into the text the
 * user is shown, and wraps the C heap so that a failed allocation raises instead of returning
 * null.
 */
#include "base/QX_Mem.h"

#include "platform/Cause.h"
#include "platform/CodePage.h"

#include <cstdlib>

void RaiseQX(std::string message) {
    throw ErrorQX(std::move(message));
}

void RaiseQX(std::u16string_view message) {
    throw ErrorQX(os::toUtf8(message));
}

void RaiseQX(std::string message, int code) {
    throw ErrorQX(std::move(message), code);
}

void RaiseQX(std::u16string_view message, int code) {
    throw ErrorQX(os::toUtf8(message), code);
}

std::string ShownText(const std::exception& error) {
    const auto* e = dynamic_cast<const ErrorQX*>(&error);
    // AbortQX is not an ErrorQX and its what() is empty, so it gives an empty text.
    if (!e) return error.what();
    const std::string cause = os::causeText(e->code());
    return cause.empty() ? e->message() : e->message() + ": " + cause;
}

void AbortSilentQX() {
    throw AbortQX();
}

void* AllocQX(int32_t size) {
    // A size of zero asks for one byte, so a null pointer means failure; a negative size raises.
    void* p = size >= 0 ? std::malloc(size > 0 ? static_cast<size_t>(size) : 1) : nullptr;
    if (!p) RaiseQX("AllocQX. size=" + std::to_string(size));
    return p;
}

void* AllocClearQX(int32_t size) {
    void* p = size >= 0 ? std::calloc(size > 0 ? static_cast<size_t>(size) : 1, 1) : nullptr;
    if (!p) RaiseQX("AllocClearQX. size=" + std::to_string(size));
    return p;
}

void* ReAllocRQX(void* block, int32_t size) {
    // A size of zero or less frees the block and returns null without raising.
    if (size <= 0) {
        std::free(block);
        return nullptr;
    }
    void* p = std::realloc(block, static_cast<size_t>(size));  // the old block stays valid on failure
    if (!p) RaiseQX("ReAllocRQX. size=" + std::to_string(size));
    return p;
}

void FreeQX(void* block) {
    std::free(block);
}
