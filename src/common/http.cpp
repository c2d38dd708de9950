#include "common/http.hpp"

#include <curl/curl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "common/text.hpp"
#include "common/url.hpp"

namespace vz::http {

std::expected<void, std::string> global_init() {
  static std::once_flag once;
  static CURLcode code = CURLE_OK;
  std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (code != CURLE_OK) return std::unexpected(std::string("libcurl: ") + curl_easy_strerror(code));
  return {};
}

namespace {

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

// Frees libcurl's list of header lines wiped: a line may carry a token.
struct WipedListDeleter {
  void operator()(curl_slist* list) const {
    for (curl_slist* node = list; node; node = node->next) memzero(node->data, std::strlen(node->data));
    curl_slist_free_all(list);
  }
};

// The header lines of one request, each wiped once libcurl has its own copy.
class HeaderLines {
 public:
  // "Name: value"; "Name:" for an empty value, which withholds libcurl's own header of that name.
  bool add(std::string_view name, std::string_view value) {
    std::string line;
    // Made to size first: a copy left behind by a growing string would never be wiped.
    line.reserve(name.size() + 2 + value.size());
    line += name;
    line += ':';
    if (!value.empty()) (line += ' ') += value;
    curl_slist* next = curl_slist_append(list_.get(), line.c_str());
    memzero(line.data(), line.size());
    if (!next) return false;
    (void)list_.release();
    list_.reset(next);
    return true;
  }
  curl_slist* get() const { return list_.get(); }

 private:
  std::unique_ptr<curl_slist, WipedListDeleter> list_;
};

// What a POST sends: the body, and the type it is sent as; an empty type leaves the body untyped
// unless the request's own headers type it.
struct Body {
  std::string_view data;
  std::string_view content_type;
};

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// State shared with curl's callbacks for one transfer.
struct Transfer {
  const StreamHandlers* handlers = nullptr;
  bool follow_redirects = true;
  CURL* handle = nullptr;
  std::optional<std::string> only_origin;  // redirects must stay on it
  bool left_origin = false;
  long status = 0;
  Headers headers;
  bool responded = false;
  bool stopped = false;

  bool respond() {
    if (responded) return true;
    responded = true;
    if (handlers->on_response && !handlers->on_response(status, headers)) {
      stopped = true;
      return false;
    }
    return true;
  }
};

bool is_followed_redirect(long status) {
  return status == 300 || status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    // A new response begins (a redirect or an interim 1xx came before): only the last one counts.
    t->headers.clear();
    t->status = 0;
    const size_t sp = line.find(' ');
    if (sp != std::string_view::npos) {
      long code = 0;
      for (size_t i = sp + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        code = code * 10 + (line[i] - '0');
      t->status = code;
    }
    return n;
  }
  if (line == "\r\n" || line == "\n") {
    // The end of one response's headers: unless libcurl goes on to a redirect's target, this is
    // the final status, judged before any of the body is read.
    const std::string* location = find_header(t->headers, "location");
    const bool followed = t->follow_redirects && is_followed_redirect(t->status) && location;
    if (followed && t->only_origin) {
      char* current = nullptr;
      curl_easy_getinfo(t->handle, CURLINFO_EFFECTIVE_URL, &current);
      const std::optional<url::Url> target = url::resolve(current ? current : "", *location);
      if (!target || url::origin(*target) != t->only_origin) {
        t->left_origin = true;
        return 0;
      }
    }
    if (t->status >= 200 && !followed && !t->respond()) return 0;
    return n;
  }
  const size_t colon = line.find(':');
  if (colon != std::string_view::npos && colon > 0)
    t->headers.push_back({std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1)))});
  return n;
}

size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (!t->respond()) return 0;
  if (t->handlers->on_body && !t->handlers->on_body(std::string_view(data, n))) {
    t->stopped = true;
    return 0;
  }
  return n;
}

std::string curl_error_text(CURLcode code, const char* detail) {
  std::string text = curl_easy_strerror(code);
  if (detail[0] != '\0' && text != detail) text += std::string(": ") + detail;
  return text;
}

}  // namespace

namespace {

constexpr size_t kLargeBody = size_t{1} << 20;

// Hands the whole pages inside a large buffer back to the system; the buffer is freed next. The
// allocator keeps a freed block at the top of the thread's arena resident for the life of the
// process (malloc_trim reaches only the main arena's top), so without this every thread that once
// collected a large body would hold as much for good.
void drop_pages(std::string& buffer) {
  if (buffer.capacity() < kLargeBody) return;
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<uintptr_t>(buffer.data());
  const uintptr_t from = (start + page - 1) & ~(page - 1);
  const uintptr_t to = (start + buffer.capacity()) & ~(page - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

}  // namespace

void release_large_buffer(std::string& buffer) {
  drop_pages(buffer);
  std::string().swap(buffer);
}

void append_body(std::string& body, std::string_view piece) {
  const size_t needed = body.size() + piece.size();
  if (needed > body.capacity() && body.capacity() >= kLargeBody) {
    // Grown here rather than inside append, so that the block left behind gives its pages back.
    std::string bigger;
    bigger.reserve(std::max(needed, 2 * body.capacity()));
    bigger.append(body);
    release_large_buffer(body);
    body = std::move(bigger);
  }
  body.append(piece);
}

std::string body_too_large_text(size_t max_bytes) {
  return "response body larger than " + std::to_string(max_bytes) + " bytes";
}

const std::string* find_header(const Headers& headers, std::string_view name) {
  const std::string wanted = text::ascii_lower(name);
  for (const auto& h : headers)
    if (text::ascii_lower(h.name) == wanted) return &h.value;
  return nullptr;
}

namespace {

// One exchange: a GET, or a POST of `body`. `reached`, when given, is set when a connection was
// made, whatever came of it.
std::expected<StreamEnd, std::string> exchange(const Request& request, const Body* body,
                                               const StreamHandlers& handlers, bool* reached = nullptr) {
  if (auto ready = global_init(); !ready) return std::unexpected(ready.error());
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return std::unexpected(std::string("could not create an HTTP client"));
  CURL* h = easy.get();

  char detail[CURL_ERROR_SIZE] = {0};
  Transfer transfer;
  transfer.handlers = &handlers;
  transfer.follow_redirects = request.follow_redirects;
  transfer.handle = h;
  if (request.same_origin_redirects) {
    transfer.only_origin = url::origin(request.url);
    if (!transfer.only_origin) return std::unexpected("not a URL: " + request.url);
  }

  HeaderLines lines;
  for (const auto& header : request.headers)
    if (!lines.add(header.name, header.value)) return std::unexpected(std::string("out of memory"));
  // libcurl would type a body as a form; an empty value withholds its own header.
  if (body && (!body->content_type.empty() || !find_header(request.headers, "content-type")) &&
      !lines.add("Content-Type", body->content_type))
    return std::unexpected(std::string("out of memory"));

  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  if (body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->data.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data.data());
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  // Only web URLs, also where a redirect points.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, request.https_redirects_only ? "https" : "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  if (request.total_timeout.count() > 0)
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
  if (request.stall_timeout.count() > 0) {
    // Below one byte a second, which is no byte at all over libcurl's averaging window.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_timeout.count()));
  }
  if (!request.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
  if (lines.get()) curl_easy_setopt(h, CURLOPT_HTTPHEADER, lines.get());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

  const CURLcode code = curl_easy_perform(h);
  if (reached) {
    curl_off_t pretransfer = 0;
    long sent = 0;
    curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &sent);
    *reached = transfer.responded || pretransfer > 0 || sent > 0;
  }
  if (transfer.left_origin) return std::unexpected(std::string(kOtherOriginRedirect));
  if (transfer.stopped) return StreamEnd::stopped;
  if (code != CURLE_OK) return std::unexpected(curl_error_text(code, detail));
  // An empty body never reached the write callback.
  if (!transfer.respond()) return StreamEnd::stopped;
  return StreamEnd::complete;
}

std::expected<Response, std::string> collect(const Request& request, const Body* body, bool* reached = nullptr) {
  Response response;
  bool too_large = false;
  StreamHandlers handlers{
      .on_response =
          [&](long status, const Headers& headers) {
            response.status = status;
            response.headers = headers;
            return true;
          },
      .on_body =
          [&](std::string_view piece) {
            if (response.body.size() + piece.size() > request.max_body_bytes) {
              too_large = true;
              return false;
            }
            append_body(response.body, piece);
            return true;
          },
  };
  auto end = exchange(request, body, handlers, reached);
  if (!end || too_large) {
    release_large_buffer(response.body);
    if (!end) return std::unexpected(std::move(end.error()));
    return std::unexpected(body_too_large_text(request.max_body_bytes));
  }
  return response;
}

}  // namespace

std::expected<StreamEnd, std::string> get_streamed(const Request& request, const StreamHandlers& handlers) {
  return exchange(request, nullptr, handlers);
}

std::expected<StreamEnd, std::string> post_streamed(const Request& request, std::string_view body,
                                                    const StreamHandlers& handlers) {
  const Body sent{body, {}};
  return exchange(request, &sent, handlers);
}

std::expected<Response, std::string> get(const Request& request) { return collect(request, nullptr); }

std::expected<Response, std::string> post(const Request& request, std::string_view body) {
  const Body sent{body, {}};
  return collect(request, &sent);
}

std::expected<Response, std::string> post_json(const Request& request, const Json& body) {
  auto response = post_json_once(request, body);
  if (!response) return std::unexpected(std::move(response.error().text));
  return std::move(*response);
}

std::expected<Response, Failure> post_json_once(const Request& request, const Json& body) {
  const std::string text = to_compact(body);
  const Body sent{text, "application/json"};
  bool reached = false;
  auto response = collect(request, &sent, &reached);
  if (!response) return std::unexpected(Failure{std::move(response.error()), reached});
  return std::move(*response);
}

std::string_view reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

std::string status_text(long status) {
  const std::string_view phrase = reason_phrase(status);
  return std::to_string(status) + " " + std::string(phrase.empty() ? "<unknown status code>" : phrase);
}

void add_bearer(Request& request, const SecretBytes& token) {
  constexpr std::string_view kScheme = "Bearer ";
  std::string value;
  // Made to size first: a copy left behind by a growing string would never be wiped.
  value.reserve(kScheme.size() + token.size());
  value += kScheme;
  value += token.view();
  request.headers.push_back({"Authorization", std::move(value)});
}

void wipe_headers(Request& request) {
  for (Header& header : request.headers) memzero(header.value.data(), header.value.size());
}

}  // namespace vz::http
