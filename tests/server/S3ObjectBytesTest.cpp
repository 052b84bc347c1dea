// Object bytes on S3, against the real Ceph radosgw of the `ceph` fixture (signatures checked: a
// signing fault fails here). Each test has a bucket of its own.
#include "Server/S3ObjectBytes.h"
#include "RawHttp.h"
#include "S3TestSupport.h"
#include "Server/Crypto.h"
#include "Server/ObjectStore.h"
#include "Server/SqliteStore.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using servertest::TemporaryFolder;
using servertest::TestBucket;

// A constant, so `5 * MiB - 3` can initialise the signed offset of a Case in braces: narrowing
// from unsigned is allowed there only for constants that fit.
constexpr std::size_t MiB = 1024 * 1024;

// Bytes that differ at every offset (a misplaced range shows).
std::string pattern(std::size_t size, unsigned seed) {
    // Each byte is the top byte of a 32-bit linear congruential step. The low bits of such a
    // generator repeat quickly (the lowest byte after 256 steps), so taking those would let a
    // range shifted by 256 bytes compare equal. The multiplier applied to `seed` is odd, so
    // different seeds start from different states, and the unsigned arithmetic wraps without
    // undefined behaviour.
    std::string out(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : out) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

// The number of bytes collected so far is also the next offset, so a read that returns less than
// `chunk` leaves no gap. Only a read of 0 bytes ends the loop, which makes 0 at the end of the
// object part of what a reader has to deliver.
std::string readAll(server::ObjectReader& reader, std::size_t chunk = 64 * 1024) {
    std::string out;
    std::string buffer(chunk, '\0');
    for (;;) {
        std::size_t n = reader.read(static_cast<std::int64_t>(out.size()), buffer.data(), buffer.size());
        if (n == 0) break;
        out.append(buffer.data(), n);
    }
    return out;
}

// Pieces are far smaller than a part, so a large object reaches the writer in many calls and the
// writer has to gather its parts itself. For 12 MiB + 17 bytes the last call carries 17 bytes; for
// an empty string there is no call at all.
void writeAll(server::ObjectBytesWriter& writer, const std::string& bytes, std::size_t chunk = 64 * 1024) {
    for (std::size_t at = 0; at < bytes.size(); at += chunk)
        writer.write(bytes.data() + at, std::min(chunk, bytes.size() - at));
}

// Runs the whole life of a writer in its required order: create, write, finish, publish. The
// ASSERT returns from this helper only, so a calling test goes on after a failure here.
void put(server::ObjectBytes& bytes, const std::string& path, const std::string& generation,
         const std::string& content) {
    auto writer = bytes.create(path, generation);
    ASSERT_TRUE(writer);
    writeAll(*writer, content);
    writer->finish();
    writer->publish(std::nullopt);
}

TEST(S3ObjectBytesTest, SmallObjectsAndOddNamesAreWrittenReadAndRemoved) {
    TestBucket bucket;
    auto& bytes = bucket.bytes();
    // Space, plus, percent, equals, ampersand and a non-ASCII letter have to be encoded the same
    // way in the request and in what is signed, or radosgw refuses the request.
    const std::string odd = "u1/a b+c%d=e&f é.jpg";
    put(bytes, "u1/small.jpg", "g1", "hello");
    put(bytes, odd, "g1", "odd");

    auto reader = bytes.open("u1/small.jpg", "g1");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->size(), 5);
    EXPECT_EQ(readAll(*reader), "hello");
    EXPECT_EQ(readAll(*bytes.open(odd, "g1")), "odd");
    EXPECT_FALSE(bytes.open("u1/small.jpg", "g2")) << "another generation is another object";
    EXPECT_FALSE(bytes.open("u1/missing.jpg", "g1"));
    // `put` makes no write call for empty content, so this goes from create straight to finish.
    // The result must still be an object: open() gives a reader of size 0, unlike the missing path
    // above, which gives none.
    put(bytes, "u1/empty", "g1", "");
    auto empty = bytes.open("u1/empty", "g1");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 0);
    char byte = 0;
    EXPECT_EQ(empty->read(0, &byte, 1), 0u);
    bytes.remove("u1/empty", "");

    bytes.remove(odd, "g1");
    EXPECT_FALSE(bytes.open(odd, "g1"));
    // The whole listing is compared, so a leftover of the odd name or of the empty object would
    // fail here even if open() no longer found it.
    EXPECT_EQ(bytes.keys("objects/"),
              std::vector<std::string>{server::S3ObjectBytes::keyFor("u1/small.jpg", "g1")});
    EXPECT_NO_THROW(bytes.ping());
}

// With 5 MiB parts, 12 MiB + 17 bytes make two full parts and a last one of 2 MiB + 17 bytes.
TEST(S3ObjectBytesTest, LargeObjectsGoInPartsAndReadBackWholeAndInRanges) {
    TestBucket bucket;
    auto options = bucket.options();
    // 5 MiB is the smallest size S3 accepts for a part other than the last, which keeps the test
    // data small.
    options.partSize = 5 * MiB;
    server::S3ObjectBytes bytes(options);
    const std::string content = pattern(12 * MiB + 17, 1);

    auto writer = bytes.create("u1/video.mp4", "g1");
    ASSERT_TRUE(writer);
    // 6 MiB fill one part and leave 1 MiB waiting in the writer, so exactly one multipart upload
    // is open at this point.
    writeAll(*writer, content.substr(0, 6 * MiB));
    // One part is up: the upload is a multipart one, not yet an object.
    EXPECT_EQ(bytes.unfinishedUploads("objects/u1/").size(), 1u);
    EXPECT_TRUE(bytes.keys("objects/").empty());
    writeAll(*writer, content.substr(6 * MiB));
    // Checked before finish(), so the count covers what the writer has accepted, not what is
    // already a readable object.
    EXPECT_EQ(writer->written(), static_cast<std::int64_t>(content.size()));
    writer->finish();
    writer->publish(std::nullopt);
    EXPECT_TRUE(bytes.unfinishedUploads("").empty());

    auto reader = bytes.open("u1/video.mp4", "g1");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->size(), static_cast<std::int64_t>(content.size()));
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 12 MiB strings on a mismatch.
    EXPECT_TRUE(readAll(*reader) == content);

    // `length` is what the caller asks for, `expected` what the object still holds from `offset`
    // on.
    struct Case {
        std::int64_t offset;
        std::size_t length, expected;
    };
    const std::int64_t size = reader->size();
    // 5 MiB - 3 for 10 bytes takes 3 bytes from the first part and 7 from the second. From size -
    // 4, asking for 100 gives the 4 that are left. 7 MiB for 3 MiB stays in the second part and
    // stops exactly at 10 MiB, where the third begins.
    for (auto c : {Case{0, 10, 10}, Case{5 * MiB - 3, 10, 10}, Case{size - 4, 100, 4}, Case{size, 10, 0},
                   Case{7 * MiB, 3 * MiB, 3 * MiB}}) {
        SCOPED_TRACE(c.offset);
        std::string out(c.length, '\0');
        std::size_t got = 0;
        // A read may return fewer bytes than asked for, so the loop continues at offset + got
        // until the expected count is there. A 0 ends it early and the ASSERT after it reports the
        // shortfall.
        while (got < c.expected) {
            std::size_t n =
                reader->read(c.offset + static_cast<std::int64_t>(got), out.data() + got, c.length - got);
            if (n == 0) break;
            got += n;
        }
        ASSERT_EQ(got, c.expected);
        EXPECT_TRUE(out.substr(0, got) == content.substr(static_cast<std::size_t>(c.offset), got));
    }
}

TEST(S3ObjectBytesTest, AReaderKeepsReadingItsGenerationAfterANewerWrite) {
    TestBucket bucket;
    auto& bytes = bucket.bytes();
    const std::string first = pattern(3 * MiB, 2), second = pattern(2 * MiB, 3);
    put(bytes, "u1/p.jpg", "g1", first);
    auto reader = bytes.open("u1/p.jpg", "g1");
    ASSERT_TRUE(reader);
    // Reading a few bytes first puts the reader in use before the newer version is written.
    char start[4];
    ASSERT_EQ(reader->read(0, start, 4), 4u);

    put(bytes, "u1/p.jpg", "g2", second);
    // Starts again at offset 0 although 4 bytes were already read: each read names its offset, so
    // a reader can go back. The first content is still there because the generation is part of the
    // key, so "g2" went to another object instead of overwriting this one.
    EXPECT_TRUE(readAll(*reader) == first);
    EXPECT_TRUE(readAll(*bytes.open("u1/p.jpg", "g2")) == second);
}

// "u10" and "u1x" begin with the same characters as "u1", so matching the bare string would delete
// other owners' objects. The match has to end at the slash after the owner.
TEST(S3ObjectBytesTest, RemovingAPrefixRemovesTheOwnerAndNothingElse) {
    TestBucket bucket;
    auto& bytes = bucket.bytes();
    put(bytes, "u1/a.jpg", "g1", "a");
    put(bytes, "u1/deep/er/b.jpg", "g1", "b");
    // The bucket listing is XML, where & and < arrive as entities. Unless they are decoded, the
    // delete would name a key that does not exist and this object would stay in the listing.
    put(bytes, "u1/a&b <c>.jpg", "g1", "listed with XML escapes");
    put(bytes, "u10/c.jpg", "g1", "c");
    put(bytes, "u1x/d.jpg", "g1", "d");
    bytes.removePrefix("u1");
    EXPECT_TRUE(bytes.keys("objects/u1/").empty());
    EXPECT_EQ(bytes.keys("objects/u10/").size(), 1u);
    EXPECT_EQ(bytes.keys("objects/u1x/").size(), 1u);
    EXPECT_EQ(readAll(*bytes.open("u10/c.jpg", "g1")), "c");
}

TEST(S3ObjectBytesTest, TheSweepRemovesOnlyOldVersionsNoMetadataNames) {
    TestBucket bucket;
    auto& bytes = bucket.bytes();
    put(bytes, "u1/a.jpg", "current", "a");
    put(bytes, "u1/a.jpg", "orphan", "old");
    // The sweep knows only what the bucket holds, so it asks this callback about the path and
    // generation of a stored object. Both versions share the path here, and only the generation
    // tells them apart.
    auto isCurrent = [](const std::string& path, const std::string& generation) {
        return path == "u1/a.jpg" && generation == "current";
    };
    // Young: may be a write of another server in flight.
    EXPECT_EQ(bytes.sweep(isCurrent, std::chrono::hours(1)), 0u);
    // With an age limit of zero both versions are old enough, so the callback alone protects
    // "current". The return value counts the removed objects.
    EXPECT_EQ(bytes.sweep(isCurrent, std::chrono::seconds(0)), 1u);
    EXPECT_EQ(bytes.keys("objects/"),
              std::vector<std::string>{server::S3ObjectBytes::keyFor("u1/a.jpg", "current")});
}

// Members are destroyed in reverse order: `objects` goes first, while the store and the bucket it
// works on still exist, and the folder goes last, after the SQLite file in it is closed.
struct S3StoreFixture : ::testing::Test {
    TemporaryFolder folder;
    TestBucket bucket;
    server::SqliteStore store{folder.path() / "lumo.sqlite"};
    std::unique_ptr<server::ObjectStore> objects;

    void SetUp() override {
        auto options = bucket.options();
        // Small parts, so that the 6 and 7 MiB contents of these tests become multipart uploads.
        options.partSize = 5 * MiB;
        objects = std::make_unique<server::ObjectStore>(
            store, std::make_unique<server::S3ObjectBytes>(options), "http://127.0.0.1:1");
    }
    // Lists through the bucket's own client, so it shows what is really stored and not what the
    // store's metadata says.
    std::vector<std::string> keys(const std::string& prefix) { return bucket.bytes().keys(prefix); }
};

TEST_F(S3StoreFixture, AnUploadCutOffMidwayLeavesThePreviousObjectServedWhole) {
    const std::string first = pattern(6 * MiB, 4);
    ASSERT_TRUE(objects->put("u1/p.jpg", first, "image/jpeg"));
    const auto before = objects->metadata("u1/p.jpg");
    ASSERT_TRUE(before);
    EXPECT_EQ(keys("objects/"),
              std::vector<std::string>{server::S3ObjectBytes::keyFor("u1/p.jpg", before->generation)});

    {
        // The writer lives only in this block. Its destructor has to abort the multipart upload,
        // since nothing else in the test does so before the check that follows.
        auto writer = objects->create("u1/p.jpg");
        ASSERT_TRUE(writer);
        const std::string half = pattern(7 * MiB, 5);
        writer->write(half.data(), half.size());
        EXPECT_EQ(bucket.bytes().unfinishedUploads("").size(), 1u);
        // The connection ends here: the writer is dropped without commit.
    }
    EXPECT_TRUE(bucket.bytes().unfinishedUploads("").empty()) << "no stray multipart upload";
    EXPECT_EQ(objects->metadata("u1/p.jpg")->generation, before->generation);
    // No generation is given: the store picks the one its metadata names, which must still be the
    // first.
    auto reader = objects->open("u1/p.jpg");
    ASSERT_TRUE(reader);
    EXPECT_TRUE(readAll(*reader) == first);
    EXPECT_EQ(keys("objects/").size(), 1u);

    // A write that goes through replaces it, and the previous version goes from the bucket.
    ASSERT_TRUE(objects->put("u1/p.jpg", "second", "image/jpeg"));
    const auto after = objects->metadata("u1/p.jpg");
    EXPECT_NE(after->generation, before->generation);
    EXPECT_EQ(objects->read("u1/p.jpg"), "second");
    EXPECT_EQ(keys("objects/"),
              std::vector<std::string>{server::S3ObjectBytes::keyFor("u1/p.jpg", after->generation)});

    // A write the store refuses (the account was deleted) leaves nothing in the bucket.
    store.deleteUser("u2", {});
    // "u2" was never added as a user; the deletion alone makes the store refuse it. The refusal
    // comes as an exception, and the bytes must not stay behind when it is thrown.
    EXPECT_THROW((void)objects->put("u2/p.jpg", "late", "image/jpeg"), server::UserGone);
    EXPECT_TRUE(keys("objects/u2/").empty());
}

TEST_F(S3StoreFixture, DeleteMyDataLeavesNothingOfTheUserInTheBucket) {
    store.addUser("u1", server::crypto::sha256Hex("t1"));
    // "u10" shares its first characters with "u1", so its object shows whether the removal stops
    // at the owner's own prefix.
    store.addUser("u10", server::crypto::sha256Hex("t10"));
    ASSERT_TRUE(objects->put("u1/a.jpg", "a", "image/jpeg"));
    ASSERT_TRUE(objects->put("u1/creations/b/c.jpg", pattern(6 * MiB, 6), "image/jpeg"));
    ASSERT_TRUE(objects->put("u10/x.jpg", "x", "image/jpeg"));
    // An upload of the user on its way while the data goes.
    auto writer = objects->create("u1/on-its-way.mp4");
    const std::string part = pattern(6 * MiB, 7);
    // More than one 5 MiB part, so a multipart upload under the user's prefix is open when the
    // deletion runs.
    writer->write(part.data(), part.size());

    // The store forgets the user first and refuses later writes; only then is the bucket cleared,
    // by the returned list and by the owner. The other way round, a write finishing in between
    // could leave an object behind.
    auto deleted = store.deleteUser("u1", {});
    objects->removeFiles(deleted.objects, "u1");
    EXPECT_TRUE(keys("objects/u1/").empty());
    EXPECT_TRUE(bucket.bytes().unfinishedUploads("objects/u1/").empty());
    EXPECT_EQ(objects->read("u10/x.jpg"), "x");

    // The upload ends after the deletion: refused (its upload was aborted, or the store refuses the
    // account), and still nothing of the user is left.
    try {
        EXPECT_FALSE(writer->commit("video/mp4"));
    } catch (const server::UserGone&) {
    }
    // Destroys the writer before the last look at the bucket, so that whatever its destructor
    // cleans up is included.
    writer.reset();
    EXPECT_TRUE(keys("objects/u1/").empty());
    EXPECT_TRUE(bucket.bytes().unfinishedUploads("").empty());
}

TEST_F(S3StoreFixture, ServersOnOneBucketShareTheDownloadKey) {
    ASSERT_TRUE(objects->put("u1/a.jpg", "a", "image/jpeg"));
    const auto url = objects->downloadURL(*objects->metadata("u1/a.jpg"));
    // A second server with the same metadata and bucket but another address and its own client. It
    // can accept the first one's URL only if both use the key kept in the bucket.
    server::ObjectStore other(store, std::make_unique<server::S3ObjectBytes>(bucket.options()),
                              "http://other");
    EXPECT_TRUE(other.objectForURL(url));
    EXPECT_EQ(keys(".lumo/"), std::vector<std::string>{".lumo/download-key"});

    // Servers starting together on a fresh bucket end up with one key.
    TestBucket fresh;
    std::vector<std::string> found(4);
    std::vector<std::thread> servers;
    // Each thread builds its own client, so bucket and key are created in competition. `i` is
    // captured by value because the loop changes it. Each thread writes only its own element of a
    // vector that is already at full size, so no lock is needed, and the joins come before the
    // results are read.
    for (std::size_t i = 0; i < found.size(); ++i)
        servers.emplace_back([&, i] { found[i] = server::S3ObjectBytes(fresh.options()).downloadKey(); });
    for (auto& t : servers)
        t.join();
    for (const auto& key : found)
        EXPECT_EQ(key, found.front());
}

// A GET of `url` (http://127.0.0.1:PORT/...) as a browser would send it, without credentials.
servertest::Reply fetch(const std::string& url, const std::string& range = "") {
    auto hostStart = url.find("://") + 3;
    auto slash = url.find('/', hostStart);
    auto colon = url.find(':', hostStart);
    auto port = static_cast<unsigned short>(std::stoi(url.substr(colon + 1, slash - colon - 1)));
    // The path goes out with its query, which carries the signature, and Host repeats host and
    // port exactly as in the url, because S3's version 4 signatures cover that header.
    std::string raw = "GET " + url.substr(slash) +
                      " HTTP/1.1\r\nHost: " + url.substr(hostStart, slash - hostStart) +
                      "\r\nConnection: close\r\n";
    if (!range.empty()) raw += "Range: " + range + "\r\n";
    return servertest::exchange(port, raw + "\r\n");
}

TEST_F(S3StoreFixture, PresignedAddressesServeTheVersionAsTheServerWouldAndNothingElse) {
    EXPECT_FALSE(objects->presignedURL(server::ObjectRecord{"u1/a.jpg", "image/jpeg", 1, "", "", "g"}))
        << "downloads go through the server unless asked";
    auto options = bucket.options();
    options.presign = std::chrono::seconds(300);
    server::ObjectStore direct(store, std::make_unique<server::S3ObjectBytes>(options), "http://h");
    ASSERT_TRUE(direct.put("u1/a b.jpg", "jpeg bytes", "image/jpeg"));
    ASSERT_TRUE(direct.put("u1/page.html", "<script>", "text/html"));

    auto url = direct.presignedURL(*direct.metadata("u1/a b.jpg"));
    ASSERT_TRUE(url);
    auto whole = fetch(*url);
    EXPECT_EQ(whole.status, 200) << whole.body;
    EXPECT_EQ(whole.body, "jpeg bytes");
    EXPECT_EQ(whole.headers["content-type"], "image/jpeg");
    // Both ends of a byte range are included: 5 to 9 of "jpeg bytes" are the five characters
    // "bytes". The Range header is added after signing and must not invalidate the address.
    auto piece = fetch(*url, "bytes=5-9");
    EXPECT_EQ(piece.status, 206);
    EXPECT_EQ(piece.body, "bytes");

    // Stored as text/html but handed out as a plain download, so a browser saves the page instead
    // of running its script.
    auto page = fetch(*direct.presignedURL(*direct.metadata("u1/page.html")));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.headers["content-type"], "application/octet-stream");
    EXPECT_EQ(page.headers["content-disposition"], "attachment");

    // The signature covers the key: another object cannot be reached with it.
    std::string other = *url;
    // Swaps the nine characters of the encoded name for another name and leaves the signature as
    // it was. The expected 403, not 404, shows that the signature is what stops the request.
    other.replace(other.find("a%20b.jpg"), 9, "page.html");
    EXPECT_EQ(fetch(other).status, 403);
}

TEST(S3ObjectBytesTest, AWrongSecretKeyIsAClearStartUpErrorNamingTheEndpointAndNeverTheSecret) {
    auto options = servertest::freshS3Options();
    const std::string secret = "wrong-" + server::crypto::randomHex(12);
    options.secretKey = secret;
    // Gathers the text of every error below, so that one loop at the end can search them all for
    // secrets.
    std::vector<std::string> messages;
    try {
        // Construction already talks to the storage, so bad credentials show up at start and not
        // at the first upload.
        server::S3ObjectBytes bytes(options);
        ADD_FAILURE() << "started with a wrong secret key";
    } catch (const std::runtime_error& e) {
        messages.emplace_back(e.what());
        EXPECT_EQ(messages.back(),
                  "S3 storage at " + options.endpoint + " refused our credentials (SignatureDoesNotMatch)");
    }
    // Through the spec too, as the server opens it.
    TemporaryFolder folder;
    try {
        (void)server::openObjectBytes(servertest::s3Spec(options), folder.path());
        ADD_FAILURE() << "started with a wrong secret key";
    } catch (const std::runtime_error& e) {
        messages.emplace_back(e.what());
        EXPECT_NE(messages.back().find(options.endpoint), std::string::npos);
    }
    // The secret is still the wrong one, but the unknown access key is what gets reported, with an
    // error code of its own.
    options.accessKey = "NOSUCHKEY";
    try {
        server::S3ObjectBytes bytes(options);
        ADD_FAILURE() << "started with an unknown access key";
    } catch (const std::runtime_error& e) {
        messages.emplace_back(e.what());
        EXPECT_EQ(messages.back(),
                  "S3 storage at " + options.endpoint + " refused our credentials (InvalidAccessKeyId)");
    }
    // Nobody listening.
    options.endpoint = "http://127.0.0.1:1";
    try {
        server::S3ObjectBytes bytes(options);
        ADD_FAILURE() << "started without storage";
    } catch (const std::runtime_error& e) {
        messages.emplace_back(e.what());
        EXPECT_NE(messages.back().find("S3 storage at http://127.0.0.1:1 cannot be reached"),
                  std::string::npos)
            << messages.back();
    }
    // A bucket gone while serving.
    TestBucket bucket;
    auto& bytes = bucket.bytes();
    put(bytes, "u1/a.jpg", "g1", "a");
    // The client stays usable as an object while its bucket is gone, so ping() has to notice.
    // TestBucket's destructor tries to remove the bucket once more and ignores a std::exception
    // from that.
    bytes.destroyBucket();
    try {
        bytes.ping();
        ADD_FAILURE() << "ping of a removed bucket";
    } catch (const std::runtime_error& e) {
        messages.emplace_back(e.what());
        EXPECT_NE(messages.back().find(bucket.options().endpoint), std::string::npos);
    }
    // Checks for both the made-up secret and the cluster's real one, as the last error comes from
    // a client holding the real credentials.
    for (const auto& message : messages) {
        EXPECT_EQ(message.find(secret), std::string::npos) << message;
        EXPECT_EQ(message.find(bucket.options().secretKey), std::string::npos) << message;
    }
}

} // namespace
