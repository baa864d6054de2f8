#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A buffer of encoded bytes, such as one block of the binary tuple stream.
class Message
{
public:
    Message() = default;
    explicit Message(std::vector<unsigned char> bytes) : m_data(std::move(bytes)) { }

    size_t size() const { return m_data.size(); }
    bool empty() const { return m_data.empty(); }
    const unsigned char *data() const { return m_data.data(); }
    const std::vector<unsigned char> &bytes() const { return m_data; }

    // Exchanges the bytes with the vector: the usual way to hand a block over without copying.
    void swap_data(std::vector<unsigned char> &other) { m_data.swap(other); }
    void clear() { m_data.clear(); }

    void append(const unsigned char *bytes, size_t count) { m_data.insert(m_data.end(), bytes, bytes + count); }
    void append(const std::vector<unsigned char> &bytes) { m_data.insert(m_data.end(), bytes.begin(), bytes.end()); }

private:
    std::vector<unsigned char> m_data;
};
