#pragma once

#include "platform/corcore/DataValue.h"
#include "platform/corsys/RefCntObject.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class TupleBuilder;

// One row: one DataValue per column, in column order. Shared through RefCntPtr and not changed once
// made. A tuple made by TupleBuilder holds its values in its own heap block.
class Tuple : public RefCntObject
{
public:
    // The values of a tuple, in column order.
    class Values
    {
    public:
        Values(const DataValue *first, std::size_t count) : m_first(first), m_count(count) { }
        const DataValue *begin() const { return m_first; }
        const DataValue *end() const { return m_first + m_count; }
        std::size_t size() const { return m_count; }
        bool empty() const { return m_count == 0; }
        const DataValue &operator[](std::size_t index) const { return m_first[index]; }

    private:
        const DataValue *m_first;
        std::size_t m_count;
    };

    Tuple() = default;
    explicit Tuple(std::vector<DataValue> values);
    Tuple(const Tuple &) = delete;
    Tuple &operator=(const Tuple &) = delete;
    ~Tuple() override;

    // Tuples are made with plain new or by TupleBuilder; both free their block alike.
    static void *operator new(std::size_t bytes) { return ::operator new(bytes); }
    static void operator delete(void *block) { ::operator delete(block); }

    Values GetValues() const { return Values(m_values, m_count); }
    size_t GetValueCount() const { return m_count; }
    // The value of a column; an index past the end raises the logic exception.
    const DataValue &GetDataValue(size_t column) const;

private:
    friend class TupleBuilder;
    struct InBlock
    { };
    explicit Tuple(InBlock) : m_inBlock(true) { }

    // The values: in the tuple's own block after it (m_inBlock), else an array of their own.
    DataValue *m_values = nullptr;
    std::size_t m_count = 0;
    bool m_inBlock = false;
};

using TupleRef = RefCntPtr<Tuple>;

// Makes a tuple of a known number of values in one heap block with them, each value constructed in
// place: a fetch makes one per row.
class TupleBuilder
{
public:
    explicit TupleBuilder(std::size_t valueCount);
    // Refills last in place when the caller's is its only reference and it was made by a builder
    // with valueCount values: no one else can see it change, and a reader that lets each row go
    // before it asks for the next then costs no allocation per row (texts that fit the last row's
    // buffers included). Else makes a new tuple, as the other constructor does.
    TupleBuilder(RefCntPtr<Tuple> &&last, std::size_t valueCount);

    // Constructs the next value from the arguments of a DataValue constructor.
    template<typename... Args>
    void Emplace(Args &&...arguments)
    {
        ::new (NextSlot()) DataValue(std::forward<Args>(arguments)...);
        ++m_tuple->m_count;
    }
    // Constructs the next value from what make() returns, with no move between.
    template<typename Make>
    void EmplaceResult(Make &&make)
    {
        ::new (NextSlot()) DataValue(make());
        ++m_tuple->m_count;
    }
    // The next value, to be set: the last row's value in a refill, else a new NULL.
    DataValue &Next()
    {
        if (m_refilled < m_valueCount)
            return m_tuple.get()->m_values[m_refilled++];
        return NextNew();
    }
    // The tuple; every value must have been added.
    RefCntPtr<Tuple> Finish();

private:
    void *NextSlot() const;
    DataValue &NextNew();

    RefCntPtr<Tuple> m_tuple;
    std::size_t m_valueCount;
    // The values set so far in a refill; SIZE_MAX when the tuple is new.
    std::size_t m_refilled = SIZE_MAX;
};
