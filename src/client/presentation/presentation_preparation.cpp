/*
 * Turns a session's content into the record the application installs, working in slices of offered
 * time. The factory picks between two preparations: content with nothing resolved is complete at
 * once and carries only its identity, while resolved content becomes a shared manifest that an
 * asset preparer works through, filling a sound bank as it goes. Once prepare has answered true,
 * take_result moves the assets and the bank out, so a preparation gives its result once. Ambience
 * and weather beds name their sounds by index, which is why the bank is handed over whole beside
 * them.
 */
#include "client/presentation/presentation_preparation.hpp"

#include "audio/bank.hpp"
#include "client/presentation/build_colour.hpp"
#include "client/presentation/presentation_frame.hpp"
#include "client/presentation/weather_feed.hpp"
#include "net/session/installable_content.hpp"
#include "present/manifest_content.hpp"
#include "present/presentation_builder.hpp"

namespace tovek::client {

namespace {

// The session's sound bank as preparation fills it.
class BankSink final : public present::AudioBankSink {
public:
    explicit BankSink(world::LoadingLedger& ledger) : ledger_(&ledger) {}
    core::Result<std::size_t> prepare_audio_bank(std::span<const std::uint8_t> payload) override {
        // A failure returns here, before the index below is worked out, so an empty bank is never
        // asked for its last sound. A success is taken to have appended one sound: with two
        // already held, the new one answers index 2.
        TOVEK_TRY(const std::uint64_t bytes, audio::prepare_audio_bank(bank, payload, *ledger_));
        (void)bytes;
        return bank.sounds.size() - 1;
    }
    std::uint64_t sample_count(std::size_t index) const override { return bank.sounds.at(index)->samples.size(); }

    audio::AudioBank bank;

private:
    world::LoadingLedger* ledger_;
};

class PresentationPreparation final : public ContentPreparation {
public:
    // The parameter is moved into content_ first, so the later initialisers read the member; the
    // parameter is empty by then.
    PresentationPreparation(std::shared_ptr<const present::ManifestContent> content, const net::Digest& identity,
                            std::uint64_t buffer_limit, const os::Clock& clock, world::LoadingLedger& ledger,
                            net::LineSink& log)
        : content_(std::move(content)),
          banks_(std::make_unique<BankSink>(ledger)),
          identity_(identity),
          preparer_(content_, *banks_,
                    present::native_presentation_assembler(content_->manifest().composition,
                                                           content_->manifest().environment),
                    identity, buffer_limit, ledger, clock, log) {}

    core::Result<bool> prepare(sim::Duration offered) override { return preparer_.prepare(offered); }

    core::Result<PreparedContent> take_result() override {
        // Consumes the preparer. Its error leaves before any of the record is filled.
        TOVEK_TRY(present::PresentationAssets assets, present::AssetPreparer::take_result(std::move(preparer_)));
        const defs::SessionManifest& manifest = content_->manifest();
        PreparedContent out;
        out.identity = identity_;
        out.session_actions = ui::session_mod_actions(manifest.composition);
        out.has_loadouts = ui::composition_declares_loadouts(manifest.composition);
        out.acoustics = manifest.environment.acoustics;
        // Prepared ambience sounds are matched to the manifest's entries by position, so i
        // advances even for an entry that is skipped. With three entries and two prepared sounds,
        // the third entry is left out.
        std::size_t i = 0;
        for (const auto& [id, ambience] : manifest.ambience) {
            if (i < assets.ambience.size()) out.ambience.push_back(audio::AmbienceEntry{ambience, assets.ambience[i]});
            ++i;
        }
        const defs::Weather* weather = content_->weather();
        // Reads assets.weather, so it has to come before the assets are moved into the installed
        // presentation.
        out.weather_beds = weather_bed_sounds(assets.weather, weather ? weather->rain_audio : std::nullopt);
        out.bank = std::move(banks_->bank);
        // The atlas takes the models' geometry out of the assets first; installing moves the
        // assets away, and nothing could be taken from them afterwards.
        out.atlas = take_application_atlas(assets);
        out.presentation = install_presentation(std::move(assets));
        // Without a player presentation the build colour keeps its default.
        if (const present::PlayerPresentation* player = out.presentation->player()) {
            out.build_colour = selected_colour(player->palette);
        }
        return out;
    }

    sim::Duration work_time() const override { return preparer_.work_time(); }
    sim::Duration longest_slice() const override { return preparer_.longest_slice(); }
    std::uint64_t slices() const override { return preparer_.slices(); }

private:
    // Members are built in this order and destroyed in reverse: the preparer is made from the
    // manifest and the bank, so both must stand before it.
    std::shared_ptr<const present::ManifestContent> content_;
    std::unique_ptr<BankSink> banks_;  // the preparer keeps its address
    net::Digest identity_{};
    present::AssetPreparer preparer_;
};

// Content without an admitted manifest has nothing to present: it is
// complete at once and installs only its identity.
class NothingToPresent final : public ContentPreparation {
public:
    explicit NothingToPresent(const net::Digest& identity) : identity_(identity) {}
    core::Result<bool> prepare(sim::Duration) override { return true; }
    core::Result<PreparedContent> take_result() override {
        PreparedContent out;
        out.identity = identity_;
        return out;
    }
    sim::Duration work_time() const override { return {}; }
    sim::Duration longest_slice() const override { return {}; }
    std::uint64_t slices() const override { return 0; }

private:
    net::Digest identity_{};
};

}  // namespace

ContentPreparationFactory presentation_preparation_factory(const os::Clock& clock, world::LoadingLedger& ledger,
                                                           net::LineSink& log) {
    return [&clock, &ledger, &log](net::InstallableContent content, const net::Digest& identity,
                                   std::uint64_t buffer_limit) -> core::Result<std::unique_ptr<ContentPreparation>> {
        if (!content.resolved) return std::unique_ptr<ContentPreparation>(std::make_unique<NothingToPresent>(identity));
        // Shared because both the preparation and its preparer use the manifest; take_result still
        // reads it after the preparer is consumed.
        auto manifest = std::make_shared<const present::ManifestContent>(std::move(content.resolved->content));
        return std::unique_ptr<ContentPreparation>(
            std::make_unique<PresentationPreparation>(std::move(manifest), identity, buffer_limit, clock, ledger, log));
    };
}

std::optional<std::vector<std::uint64_t>> weather_bed_sounds(const std::optional<present::WeatherAssets>& weather,
                                                             const std::optional<defs::RainAudio>& rain) {
    if (!weather) return std::nullopt;
    const present::WeatherRoleIndices& r = weather->roles;
    // Wind and rain hold places 0 and 1 even when absent. With no wind, rain at 4 and a binding of
    // 7 and 7, the beds are silent, 4, 7, 7.
    std::vector<std::uint64_t> beds{r.wind ? *r.wind : kSilentWeatherBed, r.rain ? *r.rain : kSilentWeatherBed};
    // One bed per surface sound of the binding the rain levels are measured
    // for, in its order, so that each bed plays its own surface's level even
    // where two names share a prepared sound.
    if (rain) {
        if (const auto binding = rain_surface_binding(*rain, r)) beds.insert(beds.end(), binding->sounds.begin(), binding->sounds.end());
    }
    return beds;
}

}  // namespace tovek::client
