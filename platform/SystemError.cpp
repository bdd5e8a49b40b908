#include "platform/SystemError.h"

#include <cstring>

namespace qst::platform {

std::string SystemErrorText(int errnum) {
    if (errnum == 0) {
        return {};
    }
    // Unlike strerror, this gives no "Unknown error N" text for numbers the system lacks.
    const char* text = strerrordesc_np(errnum);
    return text ? std::string(text) : std::string();
}

}  // namespace qst::platform
