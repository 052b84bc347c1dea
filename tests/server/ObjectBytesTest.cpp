// Where object bytes live: the folder of one server (today's layout, unchanged) and the parsing of
// the object storage spec. The S3 bytes against a real Ceph are in S3ObjectBytesTest.cpp.
#include "Server/ObjectBytes.h"
#include "Server/ObjectStore.h"
#include "Server/S3ObjectBytes.h"
#include "Server/SqliteStore.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using servertest::TemporaryFolder;

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

unsigned mode(const std::filesystem::path& file) {
    struct stat info {};
    ::stat(file.c_str(), &info);
    return info.st_mode & 0777;
}

std::string readAll(server::ObjectReader& reader) {
    std::string out(static_cast<std::size_t>(reader.size()), '\0');
    std::size_t done = 0;
    while (done < out.size()) {
        std::size_t n = reader.read(static_cast<std::int64_t>(done), out.data() + done, out.size() - done);
        if (n == 0) break;
        done += n;
    }
    out.resize(done);
    return out;
}

TEST(FolderObjectBytesTest, TheLayoutOnDiskIsTodaysWithPrivateFilesAndTheKeyBeside) {
    TemporaryFolder folder;
    server::SqliteStore store(folder.path() / "lumo.sqlite");
    server::ObjectStore objects(store, server::openObjectBytes("", folder.path()), "http://h");
    EXPECT_EQ(objects.folder(), folder.path() / "objects");
    ASSERT_TRUE(objects.put("u1/a/b.jpg", "jpeg", "image/jpeg"));

    // No generation in the name: the file of an existing data folder is found as before.
    EXPECT_EQ(contents(folder.path() / "objects/u1/a/b.jpg"), "jpeg");
    EXPECT_EQ(mode(folder.path() / "objects/u1/a/b.jpg"), 0600u);
    EXPECT_EQ(mode(folder.path() / "objects/u1/a"), 0700u);
    EXPECT_EQ(mode(folder.path() / "objects/.download-key"), 0600u);
    EXPECT_EQ(objects.fileFor("u1/a/b.jpg"), folder.path() / "objects/u1/a/b.jpg");

    // A second store on the same folder reads the same key, so the addresses stay valid.
    auto record = objects.metadata("u1/a/b.jpg");
    server::ObjectStore again(store, folder.path() / "objects", "http://h");
    EXPECT_TRUE(again.objectForURL(objects.downloadURL(*record)));
    EXPECT_EQ(again.read("u1/a/b.jpg"), "jpeg");
}

TEST(FolderObjectBytesTest, AReaderKeepsItsVersionAndADroppedWriterLeavesTheObjectAsItWas) {
    TemporaryFolder folder;
    server::SqliteStore store(folder.path() / "lumo.sqlite");
    server::ObjectStore objects(store, folder.path() / "objects", "http://h");
    ASSERT_TRUE(objects.put("u1/p.jpg", "first", "image/jpeg"));
    auto reader = objects.open("u1/p.jpg");
    ASSERT_TRUE(reader);
    auto before = objects.metadata("u1/p.jpg");

    {
        auto writer = objects.create("u1/p.jpg");
        ASSERT_TRUE(writer);
        writer->write("half of the sec", 15);
    }
    EXPECT_EQ(objects.read("u1/p.jpg"), "first");
    EXPECT_EQ(objects.metadata("u1/p.jpg")->generation, before->generation);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "objects/u1")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u) << "the temporary file of the dropped writer is gone";

    ASSERT_TRUE(objects.put("u1/p.jpg", "second!", "image/jpeg"));
    EXPECT_EQ(readAll(*reader), "first");
    EXPECT_EQ(objects.read("u1/p.jpg"), "second!");
}

TEST(FolderObjectBytesTest, TheSweepRemovesTemporariesAndDeletingAnOwnerRemovesItsFolderOnly) {
    TemporaryFolder folder;
    server::SqliteStore store(folder.path() / "lumo.sqlite");
    server::ObjectStore objects(store, folder.path() / "objects", "http://h");
    ASSERT_TRUE(objects.put("u1/a.jpg", "a", "image/jpeg"));
    ASSERT_TRUE(objects.put("u10/b.jpg", "b", "image/jpeg"));
    // Left by a killed writer, and an object whose name looks like one (it stays).
    std::ofstream(folder.path() / "objects/u1/.a.jpg.0123456789abcdef.tmp") << "half";
    ASSERT_TRUE(objects.put("u1/.c.jpg.0123456789abcdef.tmp", "mine", "image/jpeg"));

    EXPECT_EQ(objects.sweepTemporaryFiles(), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "objects/u1/.a.jpg.0123456789abcdef.tmp"));
    EXPECT_EQ(objects.read("u1/.c.jpg.0123456789abcdef.tmp"), "mine");

    store.deleteObject("u1/a.jpg");
    objects.removeFiles({"u1/a.jpg"}, "u1");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "objects/u1"));
    EXPECT_EQ(objects.read("u10/b.jpg"), "b");
}

TEST(ObjectBytesSpecTest, SpecsAreParsedAndBadOnesSayWhatIsWrongWithoutTheSecret) {
    const auto options = server::parseS3Spec(
        "s3://my-bucket?endpoint=http%3A%2F%2F127.0.0.1%3A7480&region=eu-west-3&part-size=6291456"
        "&access-key=AK&secret-key=s3cr3t-value&presign=600");
    EXPECT_EQ(options.bucket, "my-bucket");
    EXPECT_EQ(options.endpoint, "http://127.0.0.1:7480");
    EXPECT_EQ(options.region, "eu-west-3");
    EXPECT_EQ(options.partSize, 6291456u);
    EXPECT_EQ(options.accessKey, "AK");
    EXPECT_EQ(options.secretKey, "s3cr3t-value");
    EXPECT_EQ(options.presign.count(), 600);
    EXPECT_EQ(server::parseS3Spec("s3://b12?endpoint=https://s3.example.com/").endpoint,
              "https://s3.example.com");

    struct Case {
        const char* spec;
        const char* mentions;
    };
    const std::array cases{
        Case{"ftp://bucket", "ftp://"},
        Case{"s3://Bad_Bucket?endpoint=http://h:1", "bucket name"},
        Case{"s3://ab?endpoint=http://h:1", "bucket name"},
        Case{"s3://bucket", "needs an endpoint"},
        Case{"s3://bucket?endpoint=h:1", "http://"},
        Case{"s3://bucket?endpoint=http://h:1&secret-key=s3cr3t-value&colour=red", "unknown key \"colour\""},
        Case{"s3://bucket?endpoint=http://h:1&secret-key=s3cr3t-value&part-size=1024", "part-size"},
        Case{"s3://bucket?endpoint=http://h:1&presign=soon", "presign"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        TemporaryFolder folder;
        try {
            (void)server::openObjectBytes(c.spec, folder.path());
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("s3cr3t"), std::string::npos) << e.what();
        }
    }

    // A plain folder.
    TemporaryFolder folder;
    auto bytes = server::openObjectBytes((folder.path() / "elsewhere").string(), folder.path());
    EXPECT_EQ(bytes->describe(), "folder " + (folder.path() / "elsewhere").string());
}

TEST(ObjectBytesSpecTest, CredentialsAndRegionComeFromTheEnvironmentWhenTheSpecHasNone) {
    ::setenv("AWS_ACCESS_KEY_ID", "from-env", 1);
    ::setenv("AWS_SECRET_ACCESS_KEY", "env-secret", 1);
    ::setenv("AWS_REGION", "ap-south-1", 1);
    auto options = server::parseS3Spec("s3://bucket?endpoint=http://h:1");
    EXPECT_EQ(options.accessKey, "from-env");
    EXPECT_EQ(options.secretKey, "env-secret");
    EXPECT_EQ(options.region, "ap-south-1");
    // The spec wins over settings from elsewhere, which win over the environment.
    options = server::parseS3Spec("s3://bucket?endpoint=http://h:1&access-key=spec&region=us-east-2",
                                  {{"access-key", "config"}, {"secret-key", "config-secret"}});
    EXPECT_EQ(options.accessKey, "spec");
    EXPECT_EQ(options.secretKey, "config-secret");
    EXPECT_EQ(options.region, "us-east-2");
    ::unsetenv("AWS_ACCESS_KEY_ID");
    ::unsetenv("AWS_SECRET_ACCESS_KEY");
    ::unsetenv("AWS_REGION");

    try {
        server::S3ObjectBytes bytes(server::parseS3Spec("s3://bucket?endpoint=http://127.0.0.1:1"));
        ADD_FAILURE() << "started without credentials";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("AWS_ACCESS_KEY_ID"), std::string::npos) << e.what();
    }
}

} // namespace
