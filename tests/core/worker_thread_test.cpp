#include "core/worker_thread.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class Throwing final : public zentrio::WorkerThread {
  public:
    explicit Throwing(bool fail) : fail_(fail) { start("zentrio-test"); }
    ~Throwing() override { wait_for(); }

  protected:
    void execute() override {
        if (fail_) throw std::runtime_error("section too long");
    }

  private:
    bool fail_;
};

}  // namespace

TEST(WorkerThread, AnExceptionEndsTheThreadNotTheProcess) {
    Throwing failing(true);
    failing.wait_for();
    EXPECT_TRUE(failing.finished());
    EXPECT_EQ(failing.failure(), "section too long");

    Throwing fine(false);
    fine.wait_for();
    EXPECT_TRUE(fine.finished());
    EXPECT_EQ(fine.failure(), "");
}
