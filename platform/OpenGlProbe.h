#pragma once

// GTK opens the OpenGL driver when it opens the display, to choose its visuals. None of our
// windows draws with OpenGL, and the driver is costly: a software renderer alone maps a
// whole compiler into the process (some 50 MiB, more than a window holds with a large
// project or file) and takes a good part of the start. While one of these lives, GDK_GL
// says "disable", unless the user chose a value of their own; Restore (or the end) takes
// it away again, so that the programs started later get the environment as it was.

namespace platform {

class COpenGlProbeOff {
public:
    COpenGlProbeOff();
    ~COpenGlProbeOff();
    COpenGlProbeOff(const COpenGlProbeOff&) = delete;
    COpenGlProbeOff& operator=(const COpenGlProbeOff&) = delete;

    // Call once the toolkit has opened its display.
    void Restore();

private:
    bool m_set = false;
};

}  // namespace platform
