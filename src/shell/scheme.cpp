/*
 * Serves the app scheme from the page source. Each request is checked against the app origin and
 * looked up by its path. It is answered with the body as an in-memory stream, a MIME type taken
 * from the page key and an optional Content-Security-Policy header. Every failure finishes the
 * request as a not-found error.
 */
#include "shell/scheme.hpp"

#include <libsoup/soup.h>

#include <string>
#include <vector>

#include "shell/mime.hpp"
#include "shell/origin.hpp"

namespace vz::shell {

namespace {

// Every failure carries the not-found code; only the message differs.
void fail(WebKitURISchemeRequest* request, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void answer(WebKitURISchemeRequest* request, gpointer data) {
  const auto& pages = *static_cast<const PageSource*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri || !is_app_origin(uri)) {
    fail(request, "not found");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto page = pages(path ? path : "");
  if (!page) {
    fail(request, page.error());
    return;
  }
  // The body moves into the stream without a copy.
  auto* body = new std::vector<std::uint8_t>(std::move(page->body));
  const auto size = static_cast<gint64>(body->size());
  // The vector is freed by this callback when the last reference to the bytes goes, so the body
  // stays readable through the stream after this function returns.
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, std::string(mime_type_for(page->key)).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (page->content_security_policy)
    soup_message_headers_append(headers, "Content-Security-Policy", page->content_security_policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const PageSource* pages) {
  const std::string scheme(kAppScheme);
  // The page source is passed as user data with no destroy callback, so it has to outlive the
  // context; the const cast only fits the C signature.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer, const_cast<PageSource*>(pages), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace vz::shell
