/*
 * Keeps handlers, counts of calls in flight and lists of job kinds by callable name, in three maps
 * behind one mutex, and runs a handler on request. Exceptions from a handler are turned into error
 * results, so callers deal with one kind of answer. call() does not touch the counts: whoever runs
 * it must pair beginCall with endCall under the same name.
 */
#include "Server/FunctionRegistry.h"

#include "Kit/Foundation/Log.h"
#include "Server/Store.h"

#include <exception>

namespace server {

void FunctionRegistry::add(const std::string& name, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[name] = std::move(handler);
}

bool FunctionRegistry::contains(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return handlers_.count(name) > 0;
}

std::vector<std::string> FunctionRegistry::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    // The map is ordered, so the names come out sorted.
    for (const auto& [name, handler] : handlers_)
        out.push_back(name);
    return out;
}

FunctionResult FunctionRegistry::call(const std::string& name, const std::string& uid,
                                      const cloud::Value& data, FunctionContext& context) const {
    // The handler is copied under the lock and run after it is released. A long call therefore
    // does not hold up the others, a handler may use the registry itself without deadlock, and
    // add() may replace the entry while the old copy is still running.
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        auto found = handlers_.find(name);
        if (found == handlers_.end()) return FunctionError::notFound("no function named " + name);
        handler = found->second;
    }
    // Catch clauses are tried in order, so the specific ones must stay ahead of std::exception;
    // the last one takes thrown values of other types.
    try {
        return handler(uid, data, context);
    } catch (const UserGone&) {
        // The caller's account was deleted while the call ran: nothing of it was kept.
        return FunctionError{"UNAUTHENTICATED", "the account was deleted"};
    } catch (const StorageFull& e) {
        kit::log("lumo-server: function " + name + " failed: " + e.what());
        return FunctionError::unavailable("the server has no room to store the result");
    } catch (const std::exception& e) {
        kit::log("lumo-server: function " + name + " failed: " + e.what());
    } catch (...) {
        kit::log("lumo-server: function " + name + " failed");
    }
    // The caller learns only that it failed; the details stay in the server's log.
    return FunctionError::internal("internal error");
}

void FunctionRegistry::beginCall(const std::string& name) {
    std::lock_guard lock(mutex_);
    ++inFlight_[name];
}

void FunctionRegistry::endCall(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto found = inFlight_.find(name);
    // An entry goes when its count reaches zero, so the map holds just the names with calls
    // running: two begins and one end leave 1, a second end removes the name. An end without a
    // begin is ignored.
    if (found != inFlight_.end() && --found->second <= 0) inFlight_.erase(found);
}

std::int64_t FunctionRegistry::inFlight(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto found = inFlight_.find(name);
    return found == inFlight_.end() ? 0 : found->second;
}

// Replaces the earlier list for this name rather than adding to it.
void FunctionRegistry::countJobsAs(const std::string& name, std::vector<std::string> jobKinds) {
    std::lock_guard lock(mutex_);
    jobKinds_[name] = std::move(jobKinds);
}

std::vector<std::string> FunctionRegistry::jobKindsOf(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto found = jobKinds_.find(name);
    return found == jobKinds_.end() ? std::vector<std::string>{} : found->second;
}

} // namespace server
