// Before the game starts: under node the .wasm is read from beside this file (node's fetch takes
// no file paths); in the page the data dir is mounted on IndexedDB and read back first, and the
// page's query (?autoplay&seed=4&die) becomes the command's words.
var gsIsNode = typeof process === "object" && typeof process.versions === "object" &&
    typeof process.versions.node === "string";
if (gsIsNode) {
  Module["wasmBinary"] = require("fs").readFileSync(require("path").join(__dirname, "gigastomp.wasm"));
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
