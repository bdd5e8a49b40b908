/*
 * Adds GDK_GL to the environment only when absent, noting success in m_set so that Restore spares
 * a value already there.
 */
#include "platform/OpenGlProbe.h"

#include <cstdlib>

namespace platform {
namespace {

constexpr char kGdkGl[] = "GDK_GL";

}  // namespace

COpenGlProbeOff::COpenGlProbeOff() {
    if (std::getenv(kGdkGl) == nullptr) {
        m_set = setenv(kGdkGl, "disable", 0) == 0;
    }
}

COpenGlProbeOff::~COpenGlProbeOff() {
    Restore();
}

void COpenGlProbeOff::Restore() {
    if (m_set) {
        unsetenv(kGdkGl);
        // Makes the destructor's call after an explicit Restore do nothing.
        m_set = false;
    }
}

}  // namespace platform
