// The reference for the command round trip: a plain WebKitGTK window that loads one local page
// and answers every message to its handler "bench" at once with the same JSON text, without
// reading it. The page posts its figures to "done"; they are printed and the window closes.
// With --automation (as WebKitWebDriver starts a browser) the driver may drive the window's view.
// With VZ_MINIMAL_NO_COMPOSITING set in its environment the view paints without compositing, as
// the program's does on a machine without a GPU. Addresses of the scheme "vzbench" serve the local
// file named by their path (vzbench:///abs/page.html), as the program serves its pages through a
// scheme of its own.
//   minimal_window [--automation] URL
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static gboolean on_call(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                        gpointer data) {
  (void)manager;
  (void)message;
  (void)data;
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(message), "{\"ok\":true,\"value\":null}");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

static void on_done(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer data) {
  (void)manager;
  (void)data;
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  printf("%s\n", text);
  fflush(stdout);
  g_free(text);
  gtk_main_quit();
}

static void serve_file(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  gchar* body = NULL;
  gsize size = 0;
  GError* error = NULL;
  if (!g_file_get_contents(webkit_uri_scheme_request_get_path(request), &body, &size, &error)) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(body, (gssize)size, g_free);
  webkit_uri_scheme_request_finish(request, stream, (gint64)size, "text/html");
  g_object_unref(stream);
}

static WebKitWebView* on_create_web_view(WebKitAutomationSession* session, gpointer view) {
  (void)session;
  return WEBKIT_WEB_VIEW(view);
}

static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer view) {
  (void)context;
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), view);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const gboolean automation = argc == 3 && g_strcmp0(argv[1], "--automation") == 0;
  if (argc != 2 && !automation) {
    fprintf(stderr, "usage: minimal_window [--automation] URL\n");
    return 2;
  }
  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "vzbench", serve_file, NULL, NULL);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", NULL);
  webkit_user_content_manager_register_script_message_handler(content, "done");
  g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(on_call), NULL);
  g_signal_connect(content, "script-message-received::done", G_CALLBACK(on_done), NULL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content,
                                            "is-controlled-by-automation", automation, NULL));
  if (g_getenv("VZ_MINIMAL_NO_COMPOSITING"))
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (automation) {
    WebKitWebContext* context = webkit_web_view_get_context(WEBKIT_WEB_VIEW(view));
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  // The driver ends its session by closing the view: the window goes with it, as a browser's does.
  g_signal_connect(view, "close", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[argc - 1]);
  gtk_main();
  return 0;
}
