#pragma once
// Cross-promotion: starts the remote-configuration fetch, then downloads the promotion images the
// stored configuration names and keeps them, with the stored links, for the whole run.
#include <string>
#include <vector>

#include "platform/reflect.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/web.h"

namespace gs {

class MoreGame : public Component {
public:
    static inline Ref<MoreGame> instance;
    static constexpr const char* MoreGameLink = "MoreGamesLinks";
    static constexpr const char* MoreGameImageLink = "MoreGameImageLink";
    static constexpr const char* Version = "Version";
    /// One slot per image address; empty until its download ends (and after a failed one).
    static inline std::vector<web::Image> moreGameImage;
    static inline std::vector<std::string> MoreGameLinks;

    int moreGameLoadingTime = 8;

    /// The most pictures fetched and kept; addresses past it keep an empty slot.
    static constexpr size_t kMaxPictures = 8;
    /// What the pictures fetched may hold decoded, together (4 bytes a pixel): each gets an equal
    /// share, and one larger than its share is refused from its header, before its pixels exist.
    static constexpr size_t kPictureBudgetBytes = size_t{64} << 20;

    void awake() override;
    void start() override;

    void DownloadImages();
    Routine loadBgImage(std::string imgURL, int index);

    static void reflect(TypeBuilder<MoreGame>& t);

private:
    // Which image list a download belongs to: a later DownloadImages replaces the list, and an
    // older download must not land in the new one.
    static inline uint64_t image_list_generation_ = 0;
    static inline size_t picture_pixels_ = kPictureBudgetBytes / 4;
};

/// Splits at every comma; pieces are kept as they are, empty ones included ("a," is "a" and "").
std::vector<std::string> split_commas(const std::string& s);

}  // namespace gs
