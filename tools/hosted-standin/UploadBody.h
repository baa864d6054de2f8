#pragma once

#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>

#include <algorithm>
#include <cstdint>
#include <string>

namespace CorStandin {

// Makes room for bytes in body. A large body is laid on 2 MiB pages where the system offers them:
// the first touch of each fresh 4 KiB page is a fault of its own, and those faults, not the
// copying, were what receiving an extract of hundreds of megabytes cost.
void ReserveUpload(std::string &body, std::size_t bytes);

// A request body received as a string, like Beast's string body, but appended to the room it
// reserves: the string body zero-fills each piece before copying it in, a second pass over every
// byte of an upload.
struct UploadBody
{
    using value_type = std::string;

    class reader
    {
    public:
        template<bool isRequest, class Fields>
        reader(boost::beast::http::header<isRequest, Fields> &, value_type &body) : m_body(body)
        { }

        void init(const boost::optional<std::uint64_t> &length, boost::beast::error_code &error)
        {
            error = {};
            if (!length)
                return;
            if (*length > m_body.max_size() - m_body.size()) {
                error = boost::beast::http::error::buffer_overflow;
                return;
            }
            ReserveUpload(m_body, m_body.size() + static_cast<std::size_t>(*length));
        }

        template<class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence &buffers, boost::beast::error_code &error)
        {
            const std::size_t extra = boost::beast::buffer_bytes(buffers);
            if (extra > m_body.max_size() - m_body.size()) {
                error = boost::beast::http::error::buffer_overflow;
                return 0;
            }
            // A chunked body says no length: it grows by doubling, so its copies stay linear.
            if (m_body.size() + extra > m_body.capacity())
                ReserveUpload(m_body, std::max(m_body.size() + extra, m_body.capacity() * 2));
            for (const auto buffer : boost::beast::buffers_range_ref(buffers))
                m_body.append(static_cast<const char *>(buffer.data()), buffer.size());
            error = {};
            return extra;
        }

        void finish(boost::beast::error_code &error) { error = {}; }

    private:
        value_type &m_body;
    };
};

} // namespace CorStandin
