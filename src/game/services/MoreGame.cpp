#include "game/services/MoreGame.h"

#include <algorithm>

#include "game/services/DataConnector.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace gs {

std::vector<std::string> split_commas(const std::string& s) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        size_t comma = s.find(',', from);
        if (comma == std::string::npos) {
            out.push_back(s.substr(from));
            return out;
        }
        out.push_back(s.substr(from, comma - from));
        from = comma + 1;
    }
}

void MoreGame::awake() {
    scene::dont_destroy_on_load(&game_object());
    instance = Ref<MoreGame>(this);
}

void MoreGame::start() {
    if (DataConnector* c = game_object().get_component<DataConnector>()) c->Connect();
    invoke("DownloadImages", static_cast<float>(moreGameLoadingTime));
}

void MoreGame::DownloadImages() {
    const std::string links = prefs::get_string(MoreGameLink, "");
    if (!links.empty()) MoreGameLinks = split_commas(links);
    const std::string images = prefs::get_string(MoreGameImageLink, "");
    if (images.empty()) return;
    std::vector<std::string> pieces = split_commas(images);
    moreGameImage.assign(pieces.size(), web::Image{});
    ++image_list_generation_;
    // The configuration can name any number of pictures, each small to send and huge decoded:
    // the count and the memory they hold are bounded here, so a picture fails, never the game.
    const size_t fetched = std::min(pieces.size(), kMaxPictures);
    if (fetched < pieces.size())
        log::warning("MoreGame: ", pieces.size(), " picture addresses; only the first ", fetched, " are fetched");
    picture_pixels_ = kPictureBudgetBytes / 4 / fetched;
    for (size_t i = 0; i < fetched; ++i) start_routine(loadBgImage(pieces[i], static_cast<int>(i)));
}

Routine MoreGame::loadBgImage(std::string imgURL, int index) {
    log::info("ImageURL:", imgURL);
    const uint64_t generation = image_list_generation_;
    web::Request www = web::get(imgURL, {.body = web::Body::Image, .max_image_pixels = picture_pixels_});
    co_await web::until_done(www);
    if (generation != image_list_generation_ || index < 0 || static_cast<size_t>(index) >= moreGameImage.size())
        co_return;
    // The slot stays empty either way; the log says why (a body that is no picture says so itself).
    if (!www.error().empty()) log::warning("MoreGame: picture ", index, " not downloaded: ", www.error());
    moreGameImage[static_cast<size_t>(index)] = www.image();
}

void MoreGame::reflect(TypeBuilder<MoreGame>& t) {
    t.field("moreGameLoadingTime", &MoreGame::moreGameLoadingTime)
        .static_field("instance", &MoreGame::instance)
        .static_field("MoreGameLinks", &MoreGame::MoreGameLinks)
        .op("DownloadImages", &MoreGame::DownloadImages);
}
GS_REGISTER(MoreGame)

}  // namespace gs
