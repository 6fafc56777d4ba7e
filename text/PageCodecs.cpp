/*
 * Picks the shared codec for an encoding by switch, with the code page 932 table for a value
 * outside the enumerators.
 */
#include "PageCodecs.h"

#include "Cp932.h"
#include "EucJp.h"
#include "Utf8Text.h"

namespace text {

const TextCodec& codecFor(PageEncoding encoding) {
    switch (encoding) {
    case PageEncoding::Cp932:
        return Cp932::table();
    case PageEncoding::Utf8:
        return Utf8Text::codec();
    case PageEncoding::EucJp:
        return EucJp::table();
    }
    return Cp932::table();
}

} // namespace text
