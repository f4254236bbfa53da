/*
 * Turns an exception into a message and ends messages with a full stop where needed.
 */
#include "platform/ErrorText.h"

#include <new>

namespace orvane::text {

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    // '?' (63) gains a stop, '!' (33) does not; the cast keeps bytes above 127 from comparing as
    // negative.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

std::string ErrorMessage(const std::exception_ptr& error) {
    try {
        // Rethrowing a null pointer is undefined, so null gets the generic text.
        if (error) std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return "Mémoire insuffisante";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "Erreur inconnue";
}

}  // namespace orvane::text
