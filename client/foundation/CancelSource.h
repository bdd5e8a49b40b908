#pragma once

namespace qst {

// Tells a long operation whether the user asked to stop it. The client session's cancel
// flag implements it; operations only read it, from their own thread.
class CCancelSource {
public:
    virtual ~CCancelSource() = default;
    virtual bool IsCancelRequested() const = 0;
};

}  // namespace qst
