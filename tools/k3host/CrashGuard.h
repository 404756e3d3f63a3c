// A crash inside a plug-in ends k3host with one error line naming the step that was running
// and exit status 3, instead of a core dump in the middle of the output.
#pragma once

namespace k3host {

void installCrashGuard();
// The step that is running, for the crash message; `what` must stay valid (a literal).
void setStage(const char* what);

// Sets a stage for the lifetime of the object and restores the previous one.
class Stage {
public:
    explicit Stage(const char* what);
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

private:
    const char* mPrevious;
};

} // namespace k3host
