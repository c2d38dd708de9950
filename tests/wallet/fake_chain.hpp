/*
 * Runs two scripted HTTP servers for tests: FakeNode answers JSON-RPC POSTs on "/" by the
 * request's method, and FakeExplorer answers GET /v2/api by its action parameter. Each registers
 * its route in the constructor, then starts the inherited server, and stops it in its own
 * destructor. Tests set replies with on, result, error or reply, possibly while requests arrive,
 * and read back copies of everything received. Each server's mutex guards the reply table and
 * request log that the test thread and the request handler share. A 3xx reply becomes a redirect
 * to the text in its body.
 */
#pragma once
// Loopback stand-ins for a JSON-RPC node and a block explorer: scripted replies, every request kept.
#include <httplib.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../common/loopback_server.hpp"
#include "wallet/chain/rpc.hpp"

namespace vz::wallet::testing {

// One scripted answer; for a 3xx status, the body holds the redirect target.
struct HttpReply {
  int status = 200;
  std::string body;
};

// Answers each JSON-RPC method by its script; a method without one gets "method not found".
class FakeNode : public vz::testing::LoopbackServer {
 public:
  using Script = std::function<HttpReply(const RpcValue& request)>;

  // The route is registered before start(), so the server never runs without it.
  FakeNode() {
    http.Post("/", [this](const httplib::Request& req, httplib::Response& res) {
      // Parsed without throwing. A body that is not a JSON object leaves method empty, which gets
      // the not-found reply unless a script is registered under "".
      const RpcValue request = RpcValue::parse(req.body, nullptr, false);
      const std::string method = request.is_object() ? request.value("method", "") : "";
      // The script is copied under the lock and called after the lock is released, so a slow
      // script does not hold up other requests and a script can call on() without locking mutex_ a
      // second time.
      Script script;
      {
        std::lock_guard lock(mutex_);
        // Every request is recorded, including those with no script.
        bodies_.push_back(req.body);
        content_types_.push_back(req.get_header_value("Content-Type"));
        if (auto it = scripts_.find(method); it != scripts_.end()) script = it->second;
      }
      // An unscripted method gets status 200 carrying the JSON-RPC error -32601.
      const HttpReply reply =
          script ? script(request) : HttpReply{200, R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"method not found"}})"};
      // status / 100 == 3 selects the 300–399 range.
      res.status = reply.status;
      // A redirect's body is where it points.
      if (reply.status / 100 == 3) res.set_header("Location", reply.body);
      else res.set_content(reply.body, "application/json");
    });
    start();
  }
  // Derived members are destroyed before the base destructor runs, so the server has to stop here,
  // while mutex_ and the maps still exist.
  ~FakeNode() override { stop(); }  // the handler uses the members below

  // Replaces any script already set for the method; it may be called while the server runs.
  void on(const std::string& method, Script script) {
    std::lock_guard lock(mutex_);
    scripts_[method] = std::move(script);
  }
  // The reply {"jsonrpc":"2.0","id":1,"result":<result>}, `result` written as JSON text.
  void result(const std::string& method, const std::string& result) {
    // The result text is inserted as is, so it must already be JSON (a string needs its quotes).
    // The reply's id is 1 whatever id the request sent.
    on(method, [result](const RpcValue&) { return HttpReply{200, R"({"jsonrpc":"2.0","id":1,"result":)" + result + "}"}; });
  }
  // Like result, but the text fills "error" and is inserted unquoted.
  void error(const std::string& method, const std::string& error) {
    on(method, [error](const RpcValue&) { return HttpReply{200, R"({"jsonrpc":"2.0","id":1,"error":)" + error + "}"}; });
  }

  // Returns a copy, so the caller reads it without holding the lock.
  std::vector<std::string> bodies() {
    std::lock_guard lock(mutex_);
    return bodies_;
  }
  // Re-parses each recorded body to list the methods in the order they arrived.
  std::vector<std::string> methods() {
    std::vector<std::string> out;
    for (const auto& body : bodies()) out.push_back(RpcValue::parse(body).value("method", ""));
    return out;
  }
  std::vector<std::string> content_types() {
    std::lock_guard lock(mutex_);
    return content_types_;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, Script> scripts_;
  std::vector<std::string> bodies_;
  std::vector<std::string> content_types_;
};

// Answers GET /v2/api by the "action" of the query; keeps each request's path and query.
class FakeExplorer : public vz::testing::LoopbackServer {
 public:
  FakeExplorer() {
    http.Get("/v2/api", [this](const httplib::Request& req, httplib::Response& res) {
      // An action with no reply set gets this NOTOK answer with status 200.
      HttpReply reply{200, R"({"status":"0","message":"NOTOK","result":"Invalid action"})"};
      {
        std::lock_guard lock(mutex_);
        // target holds the path and the query string, so a test can check every parameter sent.
        targets_.push_back(req.target);
        // A request without an action parameter looks up the empty action.
        if (auto it = replies_.find(req.get_param_value("action")); it != replies_.end()) reply = it->second;
      }
      res.status = reply.status;
      if (reply.status / 100 == 3) res.set_header("Location", reply.body);
      else res.set_content(reply.body, "application/json");
    });
    start();
  }
  ~FakeExplorer() override { stop(); }

  // Replaces any reply already set for the action.
  void reply(const std::string& action, HttpReply reply) {
    std::lock_guard lock(mutex_);
    replies_[action] = std::move(reply);
  }
  std::vector<std::string> targets() {
    std::lock_guard lock(mutex_);
    return targets_;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, HttpReply> replies_;
  std::vector<std::string> targets_;
};

}  // namespace vz::wallet::testing
