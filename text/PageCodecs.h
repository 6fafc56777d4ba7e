#pragma once

#include "TextCodec.h"

namespace text {

/// The one shared, immutable codec of `encoding`.
const TextCodec& codecFor(PageEncoding encoding);

} // namespace text
