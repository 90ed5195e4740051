/*
 * Decides whether a request may reach the viewer, first by its Host header and then by the run's
 * token, from the cookie or the query. The host list serves twice: it holds the accepted Host
 * values, and the port of its first entry goes into the cookie's name. A query match has its own
 * verdict so that the caller can answer with cookie(), after which the browser's requests pass by
 * cookie.
 */
#include "render/view/access_guard.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace vistrace {

namespace {

// Compares without stopping at the first difference, so timing tells nothing of the token.
bool same_secret(std::string_view a, std::string_view b) {
    // A missing cookie or query arrives as empty text and ends here against a token of
    // make_token's 32 digits.
    if (a.size() != b.size()) return false;
    unsigned difference = 0;
    // A differing bit, once set, stays set through the later bytes, so the result is zero only
    // when all bytes agree.
    for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    return difference == 0;
}

// Host names ignore case, so "LocalHost:8080" matches "localhost:8080"; the port must match as
// well. The casts are needed because tolower is undefined for negative char values.
bool same_host(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The value of cookie `name` in a Cookie header ("a=1; b=2"), or empty.
std::string_view cookie_value(std::string_view header, std::string_view name) {
    // For "b" in "a=1; b=2", the first round takes "a=1" and leaves " b=2"; the second drops the
    // space and returns "2". The first cookie of that name wins.
    while (!header.empty()) {
        const size_t end = header.find(';');
        std::string_view pair = header.substr(0, end);
        header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
        while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
        const size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name) return pair.substr(equals + 1);
    }
    return {};
}

std::string port_of(const std::vector<std::string>& hosts) {
    if (hosts.empty()) return {};
    // The last colon is the one before the port, even in an IPv6 address such as "[::1]:8080".
    const size_t colon = hosts.front().rfind(':');
    return colon == std::string::npos ? std::string() : hosts.front().substr(colon + 1);
}

}  // namespace

std::string make_token() {
    std::ifstream random("/dev/urandom", std::ios::binary);
    uint8_t bytes[16];
    // A short read fails as well, so no token is made from bytes that were not filled.
    if (!random.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
        throw std::runtime_error("cannot read /dev/urandom for the access token");
    }
    std::string token;
    // Two digits and the closing zero. Padding keeps a byte of 10 as "0a", so 16 bytes always give
    // 32 digits.
    char digits[3];
    for (const uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        token += digits;
    }
    return token;
}

// Members are initialised in the order the class declares them, so port_of reads the hosts before
// they are moved into hosts_. Declaring hosts_ before cookie_name_ would leave it an emptied list.
AccessGuard::AccessGuard(std::string token, std::vector<std::string> hosts)
    : token_(std::move(token)), cookie_name_("vistrace_view_" + port_of(hosts)), hosts_(std::move(hosts)) {}

AccessGuard::Verdict AccessGuard::check(std::string_view host_header, std::string_view query_token,
                                        std::string_view cookie_header) const {
    const bool known = std::any_of(hosts_.begin(), hosts_.end(),
                                   [&](const std::string& host) { return same_host(host, host_header); });
    // Comes before the token, so a foreign name is refused even with the right one.
    if (!known) return Verdict::ForeignHost;
    if (same_secret(cookie_value(cookie_header, cookie_name_), token_)) return Verdict::Allowed;
    if (same_secret(query_token, token_)) return Verdict::AllowedByQuery;
    return Verdict::NoToken;
}

// HttpOnly keeps page scripts from reading the token, and SameSite=Strict keeps browsers from
// sending it with requests that other sites start. Without an expiry it is a session cookie.
std::string AccessGuard::cookie() const {
    return cookie_name_ + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict";
}

}  // namespace vistrace
