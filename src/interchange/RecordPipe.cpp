/*
 * push() fills a batch on the calling thread and send() queues it; run(), on the second thread,
 * consumes it outside the lock and hands it back for reuse. One mutex guards both queues and the
 * flags, while filling_ belongs to the calling thread. finish() must follow the last push, or the
 * partly filled batch is never delivered.
 */
#include "interchange/RecordPipe.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace korvana::interchange {

namespace {
constexpr std::size_t kBatchBytes = std::size_t(1) << 20;
constexpr std::size_t kBatchRecords = 512;
// Enough for one batch being filled, one waiting and one being consumed; when none is empty,
// push() blocks, which bounds memory.
constexpr std::size_t kBatches = 3;
}  // namespace

struct RecordPipe::Batch {
    std::vector<StoredRecord> records;
    std::vector<int> numbers;
    // Slots in use; records can be longer, with spare slots that keep their buffers.
    std::size_t count = 0;
    std::size_t bytes = 0;

    // The buffers a batch keeps for its next use stay small: a few long
    // texts passing through never leave their size behind in every slot.
    void releaseLargeBuffers() {
        std::size_t kept = 0;
        for (const StoredRecord& r : records)
            for (const StoredValue& v : r) kept += v.bytes.capacity();
        // Up to 4 MiB of capacity is kept. Above that, buffers over 4096 bytes are swapped away,
        // since clear() would not free them.
        if (kept <= 4 * kBatchBytes) return;
        for (StoredRecord& r : records)
            for (StoredValue& v : r)
                if (v.bytes.capacity() > 4096) std::string().swap(v.bytes);
    }
};

struct RecordPipe::Shared {
    std::function<void(int, StoredRecord&)> consume;
    std::vector<Batch> pool = std::vector<Batch>(kBatches);
    std::mutex m;
    std::condition_variable cv;
    // Pointers into pool, which is never resized, so they stay valid.
    std::deque<Batch*> empty, full;
    bool finished = false;  // nothing more will be pushed
    bool stopped = false;   // either side gave up
    std::exception_ptr error;
    std::thread consumer;

    void run() {
        try {
            for (;;) {
                Batch* b = nullptr;
                {
                    std::unique_lock lock(m);
                    cv.wait(lock, [&] { return stopped || finished || !full.empty(); });
                    // A stop drops queued batches, but finished alone does not: the loop goes on
                    // until full is empty.
                    if (stopped || full.empty()) return;
                    b = full.front();
                    full.pop_front();
                }
                for (std::size_t i = 0; i < b->count; ++i) consume(b->numbers[i], b->records[i]);
                b->releaseLargeBuffers();
                std::lock_guard lock(m);
                empty.push_back(b);
                cv.notify_all();
            }
        } catch (...) {
            std::lock_guard lock(m);
            error = std::current_exception();
            stopped = true;
            cv.notify_all();
        }
    }
    // The flag is seen between batches, so the join may wait for the current one to be consumed.
    void stop() {
        {
            std::lock_guard lock(m);
            stopped = true;
            cv.notify_all();
        }
        if (consumer.joinable()) consumer.join();
    }
};

RecordPipe::RecordPipe(std::function<void(int, StoredRecord&)> consume) : shared_(std::make_unique<Shared>()) {
    shared_->consume = std::move(consume);
    for (Batch& b : shared_->pool) shared_->empty.push_back(&b);
    // Started last, once consume and the empty queue are ready. The raw pointer holds because the
    // destructor joins before Shared is freed.
    shared_->consumer = std::thread([s = shared_.get()] { s->run(); });
}

RecordPipe::~RecordPipe() { shared_->stop(); }

void RecordPipe::push(int recordNumber, StoredRecord& record) {
    if (!filling_) {
        std::unique_lock lock(shared_->m);
        shared_->cv.wait(lock, [&] { return shared_->stopped || !shared_->empty.empty(); });
        // Tested before stopped, so the caller gets the consumer's own exception.
        if (shared_->error) std::rethrow_exception(shared_->error);
        if (shared_->stopped) throw std::logic_error("record pipe used after it stopped");
        filling_ = shared_->empty.front();
        shared_->empty.pop_front();
        filling_->count = 0;
        filling_->bytes = 0;
    }
    Batch& b = *filling_;
    if (b.records.size() == b.count) {
        b.records.emplace_back();
        b.numbers.push_back(0);
    }
    b.numbers[b.count] = recordNumber;
    StoredRecord& slot = b.records[b.count++];
    std::swap(slot, record);
    // The extra 16 per value make empty values count too.
    for (const StoredValue& v : slot) b.bytes += v.bytes.size() + 16;
    if (b.bytes >= kBatchBytes || b.count >= kBatchRecords) send();
}

void RecordPipe::send() {
    std::lock_guard lock(shared_->m);
    shared_->full.push_back(filling_);
    filling_ = nullptr;
    shared_->cv.notify_all();
}

void RecordPipe::finish() {
    if (filling_ && filling_->count) send();
    {
        std::lock_guard lock(shared_->m);
        shared_->finished = true;
        shared_->cv.notify_all();
    }
    if (shared_->consumer.joinable()) shared_->consumer.join();
    // Needs no lock, as the consumer has been joined.
    if (shared_->error) std::rethrow_exception(shared_->error);
}

}  // namespace korvana::interchange
