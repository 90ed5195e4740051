#pragma once
// Who may talk to the viewer: a request must name one of the server's own
// addresses in its Host header (a page of another site that rebinds its name
// to 127.0.0.1 sends its own name) and carry the run's token, in the address
// printed at start (?token=...) or in the cookie the first visit sets.

#include <string>
#include <string_view>
#include <vector>

namespace vistrace {

// 32 hexadecimal digits from the system's random source.
std::string make_token();

class AccessGuard {
public:
    enum class Verdict {
        Allowed,
        AllowedByQuery,  // the token came in the address: set the cookie
        ForeignHost,
        NoToken,
    };

    // `hosts` are the Host header values the server answers to ("127.0.0.1:8080", "localhost:8080").
    AccessGuard(std::string token, std::vector<std::string> hosts);

    Verdict check(std::string_view host_header, std::string_view query_token, std::string_view cookie_header) const;
    // The Set-Cookie value that lets later requests of the browser in.
    std::string cookie() const;
    const std::string& token() const { return token_; }

private:
    std::string token_;
    std::string cookie_name_;  // carries the port: two viewers on one machine keep their own cookies
    std::vector<std::string> hosts_;
};

}  // namespace vistrace
