#pragma once

#include "tools/hosted-standin/XmlAttributeText.h"

namespace CorTest {

// The stand-in writes its demo definition with the same escaping.
using CorStandin::XmlAttributeText;

} // namespace CorTest
