#include "shell/cocoa/origin.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shell/style_nonce.hpp"

namespace {

constexpr std::string_view HOST = "localhost";
static_assert(orvane::shell::APP_ORIGIN == "orvane://localhost/");

struct File {
    std::string mime;
    std::vector<std::uint8_t> bytes;
};

bool is_html(std::string_view mime) {
    constexpr std::string_view html = "text/html";
    if (mime.size() < html.size()) return false;
    for (std::size_t i = 0; i < html.size(); ++i) {
        const char c = mime[i] >= 'A' && mime[i] <= 'Z' ? static_cast<char>(mime[i] - 'A' + 'a') : mime[i];
        if (c != html[i]) return false;
    }
    return mime.size() == html.size() || mime[html.size()] == ';' || mime[html.size()] == ' ';
}

NSString* text(std::string_view value) {
    return [[[NSString alloc] initWithBytes:value.data() length:value.size() encoding:NSUTF8StringEncoding]
        autorelease];
}

// Answers the task: the response with its headers, the body, the end. A
// non-empty policy goes along as the Content-Security-Policy header.
void respond(id<WKURLSchemeTask> task, NSInteger status, std::string_view mime, NSData* body,
             std::string_view policy = {}) {
    NSMutableDictionary* headers = [NSMutableDictionary dictionary];
    [headers setObject:text(mime) forKey:@"Content-Type"];
    [headers setObject:[NSString stringWithFormat:@"%lu", static_cast<unsigned long>([body length])]
                forKey:@"Content-Length"];
    if (!policy.empty()) [headers setObject:text(policy) forKey:@"Content-Security-Policy"];
    NSHTTPURLResponse* response = [[[NSHTTPURLResponse alloc] initWithURL:[[task request] URL]
                                                               statusCode:status
                                                              HTTPVersion:@"HTTP/1.1"
                                                             headerFields:headers] autorelease];
    [task didReceiveResponse:response];
    [task didReceiveData:body];
    [task didFinish];
}

// The page-set key a request addresses: its decoded path, "/" meaning
// "/index.html"; empty when the request is not for this origin.
std::string requested_key(NSURL* url) {
    NSString* host = [url host];
    if (host == nil || std::string_view([host UTF8String]) != HOST) return {};
    NSString* path = [url path];
    if (path == nil || [path length] == 0 || [path isEqualToString:@"/"]) return "/index.html";
    return [path UTF8String];
}

}  // namespace

struct OrvanePageSet {
    std::unordered_map<std::string, File> files;  // by path, "/index.html"
    std::string policy;
};

@implementation OrvaneOrigin

- (instancetype)initWithConfig:(const orvane::shell::Config&)config {
    if ((self = [super init]) == nil) return nil;
    pages_ = new OrvanePageSet{{}, config.content_security_policy};
    for (const orvane::shell::EmbeddedFile& file : config.pages) {
        pages_->files.insert_or_assign(std::string(file.path),
                                       File{std::string(file.mime), {file.bytes.begin(), file.bytes.end()}});
    }
    return self;
}

- (void)dealloc {
    delete pages_;
    [super dealloc];
}

- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)task {
    (void)webView;
    auto found = pages_->files.find(requested_key([[task request] URL]));
    if (found == pages_->files.end()) {
        static constexpr std::string_view not_found = "Not Found\n";
        respond(task, 404, "text/plain", [NSData dataWithBytes:not_found.data() length:not_found.size()]);
        return;
    }
    const File& file = found->second;
    if (!is_html(file.mime)) {
        respond(task, 200, file.mime, [NSData dataWithBytes:file.bytes.data() length:file.bytes.size()]);
        return;
    }
    const std::string_view html(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
    auto page = orvane::shell::apply_fresh_style_nonces(html, pages_->policy);
    if (!page) {
        NSDictionary* reason = [NSDictionary dictionaryWithObject:text(page.error())
                                                           forKey:NSLocalizedDescriptionKey];
        [task didFailWithError:[NSError errorWithDomain:@"OrvaneOrigin" code:1 userInfo:reason]];
        return;
    }
    respond(task, 200, file.mime, [NSData dataWithBytes:page->html.data() length:page->html.size()], page->policy);
}

- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)task {
    // Every task is answered in full before startURLSchemeTask: returns, so
    // there is never one left to stop.
    (void)webView;
    (void)task;
}

@end
