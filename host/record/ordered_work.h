// SPDX-License-Identifier: MIT
// Jobs done on worker threads and taken back in the order they were given: the frames of a
// recording, encoded side by side and written one after another. With one thread there are no
// workers and each job is done where it is given.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace rowscan::record {

template <typename Job>
class OrderedWork {
public:
    // do_job(job, worker) runs on worker 0 .. threads - 1 (0 alone with one thread) and returns
    // false if it failed.
    OrderedWork(int threads, std::function<bool(Job&, int)> do_job) : do_job_(std::move(do_job))
    {
        if (threads <= 1) return;
        for (int i = 0; i < threads; ++i) workers_.emplace_back([this, i] { work(i); });
    }
    ~OrderedWork()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (std::thread& worker : workers_) worker.join();
    }
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    // The most jobs worth having in flight: two a worker keep each busy while the oldest is
    // taken.
    size_t enough() const { return workers_.empty() ? 1 : 2 * workers_.size(); }
    size_t in_flight() const { return in_flight_.size(); }

    // A job to fill: one taken back before, or a new one.
    std::unique_ptr<Job> fresh()
    {
        if (spare_.empty()) return std::make_unique<Job>();
        std::unique_ptr<Job> job = std::move(spare_.back());
        spare_.pop_back();
        return job;
    }

    // Hands the job on (with one thread, does it); false if doing it failed.
    bool give(std::unique_ptr<Job> job)
    {
        Slot slot{std::move(job), false, true};
        if (workers_.empty()) {
            slot.ok = do_job_(*slot.job, 0);
            slot.done = true;
            const bool ok = slot.ok;
            in_flight_.push_back(std::move(slot));
            return ok;
        }
        Job* raw = slot.job.get();
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            in_flight_.push_back(std::move(slot));
            queue_.push_back(raw);
        }
        ready_.notify_one();
        return true;
    }

    // Waits for the oldest job in flight and calls use(job) on it; false if it failed or use
    // did. The job is kept for fresh().
    template <typename Use>
    bool take_oldest(Use&& use)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return in_flight_.front().done; });
        Slot slot = std::move(in_flight_.front());
        in_flight_.pop_front();
        lock.unlock();
        const bool ok = slot.ok && use(static_cast<const Job&>(*slot.job));
        spare_.push_back(std::move(slot.job));
        return ok;
    }

private:
    struct Slot {
        std::unique_ptr<Job> job;
        bool done;
        bool ok;
    };

    void work(int worker)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            Job* job = queue_.front();
            queue_.pop_front();
            lock.unlock();
            const bool ok = do_job_(*job, worker);
            lock.lock();
            for (Slot& slot : in_flight_) {
                if (slot.job.get() == job) {
                    slot.done = true;
                    slot.ok = ok;
                    break;
                }
            }
            done_.notify_all();
        }
    }

    std::function<bool(Job&, int)> do_job_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable ready_, done_;
    std::deque<Job*> queue_;
    std::deque<Slot> in_flight_;  // in the order given
    std::vector<std::unique_ptr<Job>> spare_;
    bool stopping_ = false;
};

}  // namespace rowscan::record
