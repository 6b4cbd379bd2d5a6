#pragma once
// Web requests: start a GET, then look once per frame whether it is done. No call here waits on
// the network; answers arrive at the start of a frame, so within one frame a request never changes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/time.h"

namespace gs::web {

/// Decoded pixels, 4 bytes (R, G, B, A) per pixel, rows top to bottom; empty when not an image.
struct Image {
    int width = 0;   ///< pixels
    int height = 0;  ///< pixels
    std::vector<uint8_t> rgba;
    bool empty() const { return rgba.empty(); }
};

/// What the body is for: it sets the cap on its size, counted as the bytes arrive.
enum class Body : uint8_t {
    Text,   ///< at most kMaxTextBytes
    Image,  ///< at most kMaxImageBytes, decoded off the game thread
};
inline constexpr std::size_t kMaxTextBytes = 1u << 20;   ///< 1 MiB
inline constexpr std::size_t kMaxImageBytes = 8u << 20;  ///< 8 MiB
/// The header lines of an answer (its redirects' included), bytes; more fail the request.
inline constexpr std::size_t kMaxHeaderBytes = 64u << 10;
/// The largest image side accepted, pixels; a larger one is refused before any pixel is allocated.
inline constexpr int kMaxImageSide = 4096;
/// The most pixels one image may have (64 MiB decoded), unless its request allows fewer.
inline constexpr std::size_t kMaxImagePixels = std::size_t(kMaxImageSide) * kMaxImageSide;

struct Options {
    Body body = Body::Text;
    /// Seconds to reach the server. A phone on a weak mobile network can take several seconds to
    /// connect; beyond 10 the player has long stopped waiting.
    double connect_timeout = 10;
    /// Seconds for the whole request, redirects and body included. 30 covers an 8 MiB image on a
    /// slow network while a routine still gives up in a time a player would.
    double total_timeout = 30;
    /// For Body::Image: the most pixels the decoded image may have (4 bytes each); a larger one
    /// is refused from its header, before its pixels exist. At most kMaxImagePixels.
    std::size_t max_image_pixels = kMaxImagePixels;
};

namespace detail {
struct State;
}

/// One GET in flight or done. Move-only; destroying it or calling cancel() stops the transfer.
class Request {
public:
    Request() = default;
    explicit Request(std::shared_ptr<detail::State> s);
    Request(Request&&) noexcept;
    Request& operator=(Request&&) noexcept;
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
    ~Request();

    /// True once the answer, an error or a cancel is in (an empty Request is done).
    bool done() const;
    /// Why it failed, naming the URL without its query; empty when it succeeded or is in flight.
    const std::string& error() const;
    /// The body as received; empty until done, or when it failed.
    const std::string& text() const;
    /// The body decoded as PNG or JPEG; empty (and one warning logged) when it is not an image or
    /// is larger than kMaxImageSide on a side.
    const Image& image() const;
    /// HTTP status of the last answer (after redirects); 0 when none came.
    int status() const;
    /// Stops the transfer; the request is then done with the error "cancelled".
    void cancel();

private:
    std::shared_ptr<detail::State> s_;
};

/// Starts a GET of an `http` or `https` URL (redirects too, at most 3, TLS verified).
Request get(std::string url, Options options = {});

/// For a routine: `co_await web::until_done(request);`.
inline auto until_done(const Request& r) {
    return until([&r] { return r.done(); });
}

/// `text` fit for a query value or one path segment of a URL: RFC 3986's unreserved bytes
/// (A-Z a-z 0-9 - . _ ~) as they are, every other byte as %XX in upper case (a space is %20, a '+'
/// is %2B, so no server reads it as a space).
std::string percent_encode(std::string_view text);

/// The URL as it may be shown or logged: no query or fragment (a secret can ride there), no user
/// or password.
std::string redact_url(const std::string& url);

}  // namespace gs::web
