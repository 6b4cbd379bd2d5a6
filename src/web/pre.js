// Before the game starts (extern_pre.js has found the program's files under node): in the page the data dir is mounted on IndexedDB and read back first, and the
// page's query (?autoplay&seed=4&die) becomes the command's words.
var gsIsNode = typeof process === "object" && typeof process.versions === "object" &&
    typeof process.versions.node === "string";
if (gsIsNode) {
  // The configuration service's password from node's environment, as on the desktop.
  Module["preRun"] = (Module["preRun"] || []).concat([function() {
    var secret = process.env.GIGASTOMP_CONFIG_PASSWORD;
    if (secret) ENV["GIGASTOMP_CONFIG_PASSWORD"] = secret;
  }]);
} else {
  if (!Module["arguments"] && typeof location !== "undefined") {
    var gsWords = [];
    new URLSearchParams(location.search).forEach(function(value, key) {
      if (key === "autoplay" || key === "play") gsWords.unshift(key);
      else if (key === "die" || key === "reject-consent" || key === "mute") gsWords.push("--" + key);
      else if (key === "seed" || key === "ads" || key === "config-url") gsWords.push("--" + key, value);
    });
    Module["arguments"] = gsWords;
  }
  Module["preRun"] = (Module["preRun"] || []).concat([function() {
    FS.mkdir("/data");
    FS.mount(IDBFS, {}, "/data");
    addRunDependency("gs-data");
    FS.syncfs(true, function(err) {
      if (err) console.warn("gigastomp: the saved data could not be read back: " + err);
      removeRunDependency("gs-data");
    });
  }]);
}
