#pragma once
// A consumer of records: takes one record at a time and folds it into state.

#include "records/KDPHeader.h"

class DataWriter {
public:
    virtual ~DataWriter() = default;
    // Consumes one record (a null view is allowed and refused by every writer).
    virtual bool Write(const KDPRecordView& record) = 0;
    virtual void Finish() = 0;
};
