#include <libsecret/secret.h>

#include <memory>

#include "glib_ptr.hpp"
#include "secret_store.hpp"

namespace duskfern {
namespace {

const SecretSchema* token_schema() {
    static const SecretSchema schema = {
        "org.duskfern.inkwren.AssetToken",
        SECRET_SCHEMA_NONE,
        {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

constexpr const char* purpose = "asset-service-token";

template <typename Done>
Done* take_callback(gpointer data) {
    return static_cast<Done*>(data);
}

class libsecret_store final : public secret_store {
public:
    void lookup(lookup_done done) override {
        secret_password_lookup(
            token_schema(), nullptr,
            [](GObject*, GAsyncResult* result, gpointer data) {
                std::unique_ptr<lookup_done> done(take_callback<lookup_done>(data));
                GError* raw = nullptr;
                gchar* value = secret_password_lookup_finish(result, &raw);
                g_error_ptr error(raw);
                if (error) return (*done)(std::unexpected(std::string(error->message)));
                if (!value) return (*done)(std::optional<std::string>{});
                std::string secret(value);
                secret_password_free(value);
                (*done)(std::optional<std::string>(std::move(secret)));
            },
            new lookup_done(std::move(done)), "purpose", purpose, nullptr);
    }

    void save(std::string secret, write_done done) override {
        secret_password_store(token_schema(), SECRET_COLLECTION_DEFAULT, "inkwren asset service token", secret.c_str(),
                              nullptr, &finish_write<secret_password_store_finish>, new write_done(std::move(done)),
                              "purpose", purpose, nullptr);
    }

    void clear(write_done done) override {
        secret_password_clear(token_schema(), nullptr, &finish_write<secret_password_clear_finish>,
                              new write_done(std::move(done)), "purpose", purpose, nullptr);
    }

private:
    template <gboolean (*finish)(GAsyncResult*, GError**)>
    static void finish_write(GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<write_done> done(take_callback<write_done>(data));
        GError* raw = nullptr;
        finish(result, &raw);
        g_error_ptr error(raw);
        if (error) return (*done)(std::unexpected(std::string(error->message)));
        (*done)({});
    }
};

}  // namespace

std::unique_ptr<secret_store> make_platform_secret_store() { return std::make_unique<libsecret_store>(); }

}  // namespace duskfern
