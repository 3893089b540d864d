#include "batch/pipeline.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace quelvint::batch {

unsigned workers_for(unsigned jobs) {
    if (jobs != 0) return jobs;
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace detail {

std::size_t slots_for(const Limits& limits) {
    return limits.workers <= 1 ? 1 : std::max<std::size_t>(1, limits.window);
}

namespace {

void run_inline(const ProduceAt& produce, const StepAt& work, const StepAt& consume) {
    while (produce(0)) {
        work(0);
        consume(0);
    }
}

// What the three stages share, all of it under one mutex.  Jobs are numbered
// from 0 in the order made; job n lives in slot n % slots.  Made, taken (by
// a worker) and consumed only grow, and made - consumed <= slots, so the jobs
// in flight always sit in distinct slots.  Each hand-over of a job passes
// through the mutex, which orders the stage that wrote it before the stage
// that reads it.
class Window {
public:
    explicit Window(std::size_t slots)
        : slots_(slots), refill_(std::max<std::size_t>(1, slots / 8)), finished_(slots, 0), faults_(slots) {}

    // Producer: the slot of the next job, once it is free.  A full window
    // lets the producer in again only when an eighth of it is free, so that
    // it is not woken for every single job.  False once cancelled.
    bool wait_for_room(std::size_t& slot) {
        std::unique_lock lock(m_);
        if (made_ - consumed_ >= slots_) {
            producer_waiting_ = true;
            room_.wait(lock, [&] { return cancelled_ || made_ - consumed_ + refill_ <= slots_; });
            producer_waiting_ = false;
        }
        slot = made_ % slots_;
        return !cancelled_;
    }

    void made() {
        std::unique_lock lock(m_);
        ++made_;
        const bool wake = idle_ > 0;
        lock.unlock();
        if (wake) work_.notify_one();
    }

    // No more jobs; `fault`, when set, is what stopped the producer.
    void end(std::exception_ptr fault) {
        {
            std::lock_guard lock(m_);
            ended_ = true;
            end_fault_ = std::move(fault);
        }
        work_.notify_all();
        oldest_.notify_all();
    }

    // Worker: the next job in the order made; false when none is left.
    bool next_job(std::size_t& slot, std::size_t& number) {
        std::unique_lock lock(m_);
        ++idle_;
        work_.wait(lock, [&] { return cancelled_ || ended_ || taken_ < made_; });
        --idle_;
        if (cancelled_ || taken_ == made_) return false;
        number = taken_++;
        slot = number % slots_;
        return true;
    }

    void finish(std::size_t number, std::exception_ptr fault) {
        std::unique_lock lock(m_);
        finished_[number % slots_] = 1;
        faults_[number % slots_] = std::move(fault);
        const bool wake = consumer_waiting_ && number == consumed_;
        lock.unlock();
        if (wake) oldest_.notify_one();
    }

    // Consumer: waits for the oldest job.  True with its slot when it is
    // done, false at the end.  `fault` receives what the work on that job
    // threw, or at the end what stopped the producer.
    bool wait_oldest(std::size_t& slot, std::exception_ptr& fault) {
        std::unique_lock lock(m_);
        slot = consumed_ % slots_;
        const auto ready = [&] { return finished_[slot] != 0 || (ended_ && consumed_ == made_); };
        if (!ready()) {
            consumer_waiting_ = true;
            oldest_.wait(lock, ready);
            consumer_waiting_ = false;
        }
        if (finished_[slot] != 0) {
            fault = std::exchange(faults_[slot], nullptr);
            return true;
        }
        fault = std::exchange(end_fault_, nullptr);
        return false;
    }

    // The oldest job was consumed: its slot is free for the producer.
    void release() {
        std::unique_lock lock(m_);
        finished_[consumed_ % slots_] = 0;
        ++consumed_;
        const bool wake = producer_waiting_ && made_ - consumed_ + refill_ <= slots_;
        lock.unlock();
        if (wake) room_.notify_one();
    }

    // Every thread leaves its loop at its next look at the window.
    void cancel() {
        {
            std::lock_guard lock(m_);
            cancelled_ = true;
        }
        room_.notify_all();
        work_.notify_all();
        oldest_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable room_, work_, oldest_;
    const std::size_t slots_;
    const std::size_t refill_;
    std::vector<std::uint8_t> finished_;      // per slot: its job's work is done
    std::vector<std::exception_ptr> faults_;  // per slot: what that work threw
    std::size_t made_ = 0, taken_ = 0, consumed_ = 0;
    bool ended_ = false, cancelled_ = false;
    std::exception_ptr end_fault_;
    unsigned idle_ = 0;  // workers waiting for a job
    bool producer_waiting_ = false, consumer_waiting_ = false;
};

void worker_loop(Window& w, const StepAt& work) {
    std::size_t slot = 0, number = 0;
    while (w.next_job(slot, number)) {
        std::exception_ptr fault;
        try {
            work(slot);
        } catch (...) {
            fault = std::current_exception();
        }
        w.finish(number, std::move(fault));
    }
}

void producer_loop(Window& w, const ProduceAt& produce) {
    std::size_t slot = 0;
    while (w.wait_for_room(slot)) {
        bool more = false;
        std::exception_ptr fault;
        try {
            more = produce(slot);
        } catch (...) {
            fault = std::current_exception();
        }
        if (!more) {
            w.end(std::move(fault));
            return;
        }
        w.made();
    }
}

void consumer_loop(Window& w, const StepAt& consume) {
    for (;;) {
        std::size_t slot = 0;
        std::exception_ptr fault;
        const bool job = w.wait_oldest(slot, fault);
        if (fault) std::rethrow_exception(fault);
        if (!job) return;
        consume(slot);
        w.release();
    }
}

// Cancels the window when it goes out of scope: declared after the threads,
// it runs before their destructors join them, so that none waits forever
// when the consumer leaves by an exception.
struct CancelOnExit {
    Window& w;
    ~CancelOnExit() { w.cancel(); }
};

}  // namespace

void run_slots(unsigned workers, std::size_t slots, const ProduceAt& produce, const StepAt& work,
               const StepAt& consume) {
    if (workers <= 1) {
        run_inline(produce, work, consume);
        return;
    }
    // More workers than slots would only wait.
    workers = static_cast<unsigned>(std::min<std::size_t>(workers, slots));
    Window w(slots);
    std::vector<std::jthread> threads;
    threads.reserve(workers + 1);
    const CancelOnExit cancel{w};
    // A system that refuses more threads gets the run on those it gave; with
    // none at all the run is made here on the calling thread.  Nothing has
    // been produced before the producer starts, so falling back is exact.
    try {
        for (unsigned i = 0; i < workers; ++i) threads.emplace_back([&w, &work] { worker_loop(w, work); });
    } catch (const std::system_error&) {
        if (threads.empty()) {
            run_inline(produce, work, consume);
            return;
        }
    }
    try {
        threads.emplace_back([&w, &produce] { producer_loop(w, produce); });
    } catch (const std::system_error&) {
        w.cancel();
        threads.clear();
        run_inline(produce, work, consume);
        return;
    }
    consumer_loop(w, consume);
}

}  // namespace detail
}  // namespace quelvint::batch
