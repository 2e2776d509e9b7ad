#pragma once
// The process's scheduling priority, raised for a run so the main thread,
// which serves every worker's calls, keeps up with them. Best effort:
// without the privilege to raise it, it stays as it was.
namespace zentrio {

class ProcessPriority {
  public:
    ~ProcessPriority() { restore(); }
    void raise();
    // Back to what raise() found; nothing when it changed nothing.
    void restore();

  private:
    bool raised_ = false;
    int saved_nice_ = 0;
};

}  // namespace zentrio
