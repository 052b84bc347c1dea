#pragma once

#include "Cloud/Value.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace server {

struct ServerOptions {
    std::filesystem::path dataFolder;
    std::string bindAddress = "127.0.0.1";
    unsigned short port = 0; // 0: any free port
    // With port 0: first try the port this data folder was served on last time, so addresses the
    // app keeps on its side (history, preferences) stay valid across restarts.
    bool keepPort = false;
    // A store that cannot be read is moved aside (into DIR/damaged-STAMP/, with its objects) and the
    // server starts empty. Without it such a store stops the server with DamagedStore.
    bool recover = false;
    // Base of download URLs; empty: http://ADDRESS:PORT of the bound socket. Required when several
    // servers share a store (the address of their load balancer).
    std::string publicURL;
    // Where the data lives: empty for DIR/lumo.sqlite (one server), or a PostgreSQL connection URL
    // ("postgresql://USER@HOST:PORT/DB", several servers). May hold a credential: never logged.
    std::string store;
    // Where the objects' bytes live: empty for DIR/objects, or "s3://BUCKET?endpoint=URL&region=R".
    std::string objects;
    // A running job is held by its server this long (renewed while it runs); after a crash another
    // server takes it up once the lease ran out.
    double jobLeaseSeconds = 60;
    // GET /v1/config values (the members of the --config file, less the renderer settings below).
    cloud::Value::Map config;

    // The generation functions' picture maker: "procedural" (offline, the default), "sketch", or
    // "sdapi" with the engine's address; `rendererFallback` "procedural" lets the offline renderer
    // stand in while the engine cannot serve. The address may hold a credential: never logged.
    std::string renderer = "procedural";
    std::string rendererURL;
    std::string rendererFallback;

    int networkThreads = 2;
    int functionThreads = 4;

    std::size_t maxJsonBody = 1 << 20;
    std::size_t maxUploadBody = 32 << 20;
    std::size_t maxHeaderBytes = 16 * 1024;
    std::size_t maxHeaderCount = 100;
    std::size_t maxConnections = 4096;
    std::size_t maxStreamsPerUser = 128;
    // Listener streams of all users together: kept well under maxConnections, so streams cannot
    // take every connection and health checks and ordinary requests still get in.
    std::size_t maxStreams = 2048;
    // A listener stream ends after this long without a change to send, and after this long in all;
    // the client reconnects and gets the current state again.
    double streamIdleSeconds = 600;
    double streamLifetimeSeconds = 3600;

    // Limits answered with 429 RESOURCE_EXHAUSTED and Retry-After. Those kept in the store hold
    // across restarts; requests per user are counted by each server process.
    std::int64_t signUpsPerAddressPerHour = 200;
    std::int64_t requestsPerUserPerMinute = 6000;
    std::int64_t maxQueuedJobsPerUser = 100;
    std::int64_t maxQueuedJobsPerKind = 40; // per user and job kind
    std::int64_t maxStoredBytesPerUser = std::int64_t(4) << 30;
    std::size_t maxAnalyticsEventBytes = 16 * 1024;
    std::int64_t analyticsEventsPerUserPerMinute = 600;
    // Job workers; 0: sized to the machine (its cores, at least 2, at most 8).
    int jobWorkers = 0;
    // Events a listener stream may have waiting to be sent before the client counts as stalled.
    std::size_t maxQueuedEvents = 1024;

    double headerTimeoutSeconds = 10;
    double bodyTimeoutSeconds = 60;
    double idleTimeoutSeconds = 60;
    double heartbeatSeconds = 15;
    // A job that throws, or was cut off by a crash, runs again up to this many attempts in all,
    // waiting retrySeconds, then twice as long each time (at most maxRetrySeconds).
    int jobMaxAttempts = 3;
    double jobRetrySeconds = 2;
    double jobMaxRetrySeconds = 60;
    // A stream that cannot send anything for this long is closed.
    double streamWriteTimeoutSeconds = 45;
};

} // namespace server
