#pragma once

// The column helpers of the catalogue's constant tables (the connector table's provider rows, the
// configuration table's rows): a column a row may leave unstated, and the builders' copy-and-set.
namespace Connect::impl {

// A column a row states; an unstated one leaves the template's answer.
template<typename Answer>
struct Stated
{
    bool stated = false;
    Answer answer{};

    constexpr Answer Or(Answer templateAnswer) const { return stated ? answer : templateAnswer; }
};

template<typename Answer>
constexpr Stated<Answer> State(Answer answer)
{
    return {true, answer};
}

// A copy of the row with one column set: each builder of a constant table.
template<auto column, typename Row, typename Value>
constexpr Row WithColumn(Row row, Value value)
{
    row.*column = value;
    return row;
}

} // namespace Connect::impl
