// What the game asks of the page (or of node), called from src/web/.
mergeInto(LibraryManager.library, {
  // The next slice of work after the event loop's turn (timers, web answers, the console).
  gs_schedule__deps: ["$getWasmTableEntry"],
  gs_schedule: function(fn, arg) {
    // Under node the slice's lines are written when it ends, however it ends (pre.js).
    var run = function() {
      try { getWasmTableEntry(fn)(arg); } finally { if (Module.gsFlush) Module.gsFlush(); }
    };
    if (typeof setImmediate === "function") { setImmediate(run); return; }
    if (!Module.gsChannel) {
      Module.gsChannel = new MessageChannel();
      Module.gsQueue = [];
      Module.gsChannel.port1.onmessage = function() { Module.gsQueue.shift()(); };
    }
    Module.gsQueue.push(run);
    Module.gsChannel.port2.postMessage(0);
  },

  // The monotonic clock (std::chrono::steady_clock) from performance.now(), under node too: node's
  // process.hrtime() makes an array at every reading and costs twice as much, and the game reads
  // the clock several times a frame.
  emscripten_get_now: function() { return performance.now(); },

  gs_run_ended: function(code) {
    if (Module.gsFlush) Module.gsFlush();
    if (typeof process === "object" && typeof window === "undefined") {
      process.exitCode = code;
      process.exit(code);
      return;
    }
    console.log("gigastomp: run ended (" + code + ")");
    Module.gsEnded = code;
    if (Module.onRunEnded) Module.onRunEnded(code);
  },

  // The data dir to IndexedDB. One save at a time; a commit during a save is saved right after it.
  // A save is durable once IndexedDB completes it; a tab closed mid-save keeps the save before.
  gs_persist: function() {
    if (typeof IDBFS === "undefined" || typeof window === "undefined") return;
    if (Module.gsSaving) { Module.gsSaveAgain = true; return; }
    Module.gsSaving = true;
    FS.syncfs(false, function(err) {
      Module.gsSaving = false;
      if (err) console.error("gigastomp: the store was not saved to IndexedDB: " + err);
      else Module.gsSaves = (Module.gsSaves || 0) + 1;
      if (Module.gsSaveAgain) { Module.gsSaveAgain = false; _gs_persist(); }
    });
  },

  // Every audio context the sound opened, running again if the browser suspended it (one that is
  // running or closed is left alone). Called from a gesture, which a browser asks for to resume.
  gs_audio_wake__deps: ["$AL"],
  gs_audio_wake: function() {
    for (var id in AL.contexts) {
      var ac = AL.contexts[id] && AL.contexts[id].audioCtx;
      if (ac && ac.state !== "running" && ac.state !== "closed") ac.resume().catch(function() {});
    }
  },

  gs_open_link: function(url) {
    if (typeof window === "undefined") return;
    window.open(UTF8ToString(url), "_blank", "noopener");
  },

  // The share sheet: the Web Share API with the picture as a file where the browser takes one,
  // else the picture is downloaded.
  gs_share_file: function(path, type, text) {
    if (typeof window === "undefined") return;
    var p = UTF8ToString(path), t = UTF8ToString(text);
    // The share sheet is handed a file:// address, as a phone's is.
    if (p.startsWith("file://")) p = decodeURIComponent(p.slice(7));
    var bytes;
    try { bytes = FS.readFile(p); } catch (e) { console.warn("gigastomp: nothing to share at " + p); return; }
    var name = p.split("/").pop();
    var file = new File([bytes], name, {type: UTF8ToString(type) || "image/png"});
    var download = function() {
      var a = document.createElement("a");
      a.href = URL.createObjectURL(file);
      a.download = name;
      document.body.appendChild(a);
      a.click();
      setTimeout(function() { URL.revokeObjectURL(a.href); a.remove(); }, 1000);
    };
    if (navigator.canShare && navigator.canShare({files: [file]})) {
      navigator.share({files: [file], text: t}).catch(function(e) {
        if (e && e.name !== "AbortError") download();
      });
    } else {
      download();
    }
  },

  // The page's first drawn frame, for the figures (time from opening the page).
  gs_first_frame: function() {
    if (typeof window === "undefined" || !window.gsTimes || window.gsTimes.firstFrame) return;
    window.gsTimes.firstFrame = performance.now();
    console.log("gigastomp: first frame " + Math.round(window.gsTimes.firstFrame) + " ms after the page opened");
  },

  gs_device_pixel_ratio: function() {
    return (typeof window !== "undefined" && window.devicePixelRatio) || 1;
  },
});
