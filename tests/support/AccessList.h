#pragma once

#include <string_view>

namespace testing_support {

/// An access control list as the system keeps it (system.posix_acl_access): the owner, user 65534,
/// the group and the mask may read and write, others nothing.
inline constexpr std::string_view kAccessListWithNobody{"\x02\x00\x00\x00"                  // version
                                                        "\x01\x00\x06\x00\xff\xff\xff\xff"  // owner
                                                        "\x02\x00\x06\x00\xfe\xff\x00\x00"  // user 65534
                                                        "\x04\x00\x06\x00\xff\xff\xff\xff"  // group
                                                        "\x10\x00\x06\x00\xff\xff\xff\xff"  // mask
                                                        "\x20\x00\x00\x00\xff\xff\xff\xff", // others
                                                        44};

} // namespace testing_support
