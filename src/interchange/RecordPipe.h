// Records handed from the calling thread to a second one that consumes them:
// reading a library or a file on one CPU while the other escapes, writes or
// inserts. Records travel in batches whose text buffers go back and forth,
// so after the first few batches nothing is allocated or copied twice.
#pragma once

#include <exception>
#include <functional>
#include <memory>

#include "store/RecordStream.h"

namespace korvana::interchange {

class RecordPipe {
public:
    // consume(recordNumber, record) runs on the second thread, in the order
    // the records were pushed; what it throws stops the pipe.
    explicit RecordPipe(std::function<void(int, StoredRecord&)> consume);
    // Stops the consumer where it is if finish() was not reached.
    ~RecordPipe();
    RecordPipe(const RecordPipe&) = delete;
    RecordPipe& operator=(const RecordPipe&) = delete;

    // Takes the record's values; the caller's record gets other buffers
    // back, with contents of no meaning. Throws what the consumer threw.
    void push(int recordNumber, StoredRecord& record);
    // Returns once every record is consumed; throws what the consumer threw.
    void finish();

private:
    struct Shared;
    struct Batch;
    void send();
    std::unique_ptr<Shared> shared_;
    Batch* filling_ = nullptr;
};

}  // namespace korvana::interchange
