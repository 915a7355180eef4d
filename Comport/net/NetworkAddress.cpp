/*
 * Splits a network port name into kind, host and port by checking its text alone, without looking
 * anything up. The prefix decides the kind, then a leading bracket decides how host and port are
 * told apart, and the port digits are checked last. The result is built in a local copy, so the
 * caller's address stays untouched when the name is refused.
 */
#include "Comport/net/NetworkAddress.h"

#include <cctype>

namespace {

// Both prefixes must stay in lower case: StartsWith lowers only the letters of the text it is
// given.
constexpr const char* ComPortPrefix = "rfc2217://";
constexpr const char* RawPrefix = "socket://";

// The prefix's letters in any case, as in any address of this form.
bool StartsWith(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

bool ParsePort(const std::string& digits, uint16_t* port) {
    // Five digits at most keep the sum far from overflow. Leading zeros count as digits: "00080"
    // gives 80, while "000080" is refused.
    if (digits.empty() || digits.size() > 5) return false;
    uint32_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    *port = static_cast<uint16_t>(value);
    return true;
}

// A host name or address: no blanks, no control characters, no separators of a path or a query.
bool PlainHost(const std::string& host) {
    if (host.empty()) return false;
    for (const char c : host) {
        const auto code = static_cast<unsigned char>(c);
        if (code <= 32 || code >= 127 || c == '/' || c == '?' || c == '#' || c == '@' || c == '[' || c == ']')
            return false;
    }
    return true;
}

}  // namespace

bool IsNetworkPortName(const std::string& name) {
    return StartsWith(name, ComPortPrefix) || StartsWith(name, RawPrefix);
}

bool ParseNetworkPortName(const std::string& name, TNetworkAddress* address) {
    TNetworkAddress result;
    std::string rest;
    if (StartsWith(name, ComPortPrefix)) {
        result.Kind = TNetworkKind::ComPortControl;
        rest = name.substr(std::string(ComPortPrefix).size());
    } else if (StartsWith(name, RawPrefix)) {
        result.Kind = TNetworkKind::RawTcp;
        rest = name.substr(std::string(RawPrefix).size());
    } else {
        return false;
    }

    std::string portDigits;
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        // For "[::1]:4000" the bracket closes at 4, the host is "::1" and the digits start at 6.
        // The size is compared before the character after the bracket is read.
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') return false;
        result.Host = rest.substr(1, close - 1);
        portDigits = rest.substr(close + 2);
        if (result.Host.empty() || result.Host.find(':') == std::string::npos) return false;
        for (const char c : result.Host)
            if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
    } else {
        const size_t colon = rest.rfind(':');
        if (colon == std::string::npos) return false;
        result.Host = rest.substr(0, colon);
        portDigits = rest.substr(colon + 1);
        // The split is at the last colon, so "::1:4000" would leave "::1" as the host; a colon
        // still in it means an IPv6 address without brackets, which is refused.
        if (!PlainHost(result.Host) || result.Host.find(':') != std::string::npos) return false;
    }
    if (!ParsePort(portDigits, &result.Port)) return false;
    *address = result;
    return true;
}
