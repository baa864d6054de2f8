#include "fuzz/FuzzTarget.h"

#include "connectors/mysql/MySQLTlsOffer.h"

#include <vector>

// A server's greeting as its TLS offer is read from it: no read past the payload; a payload that
// is not protocol 10's greeting offers nothing; bytes after the flags change no answer.
COR_FUZZ_TARGET(mysql_tls_offer)
{
    const bool offers = MySQLTlsOffer::GreetingOffersTls(data, size);
    if (size == 0 || data[0] != 10)
        CorFuzz::Check(!offers, "a payload that is no greeting offers TLS");
    std::vector<unsigned char> longer(data, data + size);
    longer.insert(longer.end(), {0xFF, 0x00, 0x08});
    if (offers)
        CorFuzz::Check(MySQLTlsOffer::GreetingOffersTls(longer.data(), longer.size()),
            "bytes after an offering greeting take its offer away");
}
