// The nonce step for HTML pages of the embedded-page origin.
//
// Each occurrence of STYLE_NONCE_PLACEHOLDER in a page becomes a number, and
// the content security policy sent with the page gains one matching
// 'nonce-<n>' source in style-src per occurrence, in page order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::shell {

struct NoncedPage {
    std::string html;
    std::string policy;  // the value of the Content-Security-Policy header
};

std::size_t count_style_nonce_placeholders(std::string_view html);

// Replaces the placeholders of html by nonces[0], nonces[1], ... in decimal
// and appends "'nonce-<n>'" for each to the policy's style-src directive.
// A policy without style-src gains one, holding default-src's sources (the
// ones style-src would otherwise fall back to) and then the nonces. With no
// placeholder in the page the policy is returned unchanged.
// Precondition: nonces.size() == count_style_nonce_placeholders(html).
NoncedPage apply_style_nonces(std::string_view html, std::string_view policy, std::span<const std::uint64_t> nonces);

// `count` numbers from the system's cryptographically secure generator.
std::expected<std::vector<std::uint64_t>, std::string> random_nonces(std::size_t count);

// apply_style_nonces with fresh nonces: what every serving of a page does.
std::expected<NoncedPage, std::string> apply_fresh_style_nonces(std::string_view html, std::string_view policy);

}  // namespace orvane::shell
