// SPDX-License-Identifier: MIT
// Random addresses: HostOfAddress, PathOfAddress, PortOfAddress and isSecureAddress give what one walk
// along the address gives: the host from after the first "http://" or "https://" (or from the start) to
// the first "/", the path from that "/", the port after the host's first ":". isAcceptableHost takes
// exactly the host parts a plain byte check takes, both the random text itself and the address's.
#include "FuzzCheck.h"
#include "PlainNumber.h"
#include "fetch/Address.h"
#include "support/PlainWalk.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

/** A-Z made a-z where they are characters of their own; second bytes of characters stay. */
std::string lowerOnWalk(std::string_view text)
{
    // A byte of 0x80 or above with a byte after it is copied together with that byte, so an 'A' to
    // 'Z' byte right after such a lead stays upper-case; a high byte at the very end is copied
    // alone and unchanged.
    std::string lower;
    for (size_t i = 0; i < text.size(); ++i) {
        const char byte = text[i];
        if (static_cast<unsigned char>(byte) >= 0x80 && i + 1 < text.size()) {
            lower.push_back(byte);
            lower.push_back(text[++i]);
        } else {
            lower.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 0x20) : byte);
        }
    }
    return lower;
}

struct PlainAddress
{
    std::string host;
    std::string hostWithPort;
    std::string path;
    int32_t port = 80;
    bool secure = false;
};

PlainAddress plainSplit(std::string_view address)
{
    using torvash::plainwalk::plainFind;
    const int32_t plain = plainFind(address, "http://", 1, false);
    const int32_t secure = plainFind(address, "https://", 1, false);
    PlainAddress split;
    // When both schemes appear, the earlier one decides; with neither, the host starts at byte 0
    // and the port stays at 80.
    split.secure = secure != -1 && (plain == -1 || secure < plain);
    size_t hostStart = 0;
    if (split.secure)
        hostStart = static_cast<size_t>(secure - 1) + 8;
    else if (plain != -1)
        hostStart = static_cast<size_t>(plain - 1) + 7;
    split.port = split.secure ? 443 : 80;
    const int32_t slash = plainFind(address, "/", static_cast<int32_t>(hostStart) + 1, false);
    const size_t hostEnd = slash == -1 ? address.size() : static_cast<size_t>(slash - 1);
    const std::string_view hostWithPort = address.substr(hostStart, hostEnd - hostStart);
    const int32_t colon = plainFind(hostWithPort, ":", 1, false);

    split.hostWithPort = lowerOnWalk(hostWithPort);
    const size_t hostLength = colon == -1 ? hostWithPort.size() : static_cast<size_t>(colon - 1);
    split.host = lowerOnWalk(hostWithPort.substr(0, hostLength));
    // With no slash the path is "/", otherwise it runs from the slash to the end, query included.
    split.path = slash == -1 ? std::string("/") : std::string(address.substr(hostEnd));
    if (colon != -1) {
        const std::string_view digits = hostWithPort.substr(static_cast<size_t>(colon));
        split.port = torvash::plainnumber::truncateToInteger(torvash::plainnumber::readNumber(digits));
    }
    return split;
}

bool isHostNameByte(char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '.' || byte == '-' || byte == '_';
}

bool plainAcceptable(std::string_view hostAndPort)
{
    const size_t colon = hostAndPort.find(':');
    const std::string_view name = hostAndPort.substr(0, colon);
    if (name.empty() || !std::ranges::all_of(name, isHostNameByte))
        return false;
    if (colon == std::string_view::npos)
        return true;
    const std::string_view port = hostAndPort.substr(colon + 1);
    // At most five digits keeps std::stoi within int; the range check then turns down 0 and
    // anything from 65536 up.
    if (port.empty() || port.size() > 5 || !std::ranges::all_of(port, torvash::plainnumber::isDigit))
        return false;
    const int value = std::stoi(std::string(port));
    return value >= 1 && value <= 65535;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace torvash;
    const Text address(std::string_view(reinterpret_cast<const char*>(data), size));
    const PlainAddress expected = plainSplit(address.bytes());

    const Text host = HostOfAddress(address, false);
    const Text hostWithPort = HostOfAddress(address, true);
    const Text path = PathOfAddress(address);
    require(host.bytes() == expected.host);
    require(hostWithPort.bytes() == expected.hostWithPort);
    require(path.bytes() == expected.path);
    require(PortOfAddress(address) == expected.port);
    require(isSecureAddress(address) == expected.secure);
    require(isAcceptableHost(address) == plainAcceptable(address.bytes()));
    require(isAcceptableHost(hostWithPort) == plainAcceptable(hostWithPort.bytes()));

    // Both hold for every input: the expected path is either "/" or starts at the found slash, and
    // the host is the lowered prefix of the host-with-port before any colon.
    require(!path.empty() && path.bytes().front() == '/');
    require(hostWithPort.bytes().starts_with(host.bytes()));
    return 0;
}
