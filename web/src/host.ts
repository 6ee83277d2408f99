// The browser side of the engine's Host: document patches, timers, storage,
// files, crypto and the rest, exactly as the engine asks for them. No rule of
// the product lives here; answers go back through engine.resolve().

export interface EngineModule {
  boot(): void;
  hostFailed(message: string): never;
  dispatch(ev: EngineEvent): boolean;
  resolve(token: number, ok: boolean, data: unknown, error: string): void;
}

export interface EngineEvent {
  type: string; act: string; id: string; target: string; node: string; link: string; e: string; l: string; b: string; k: string; value: string;
  key: string; x: number; y: number; dx: number; dy: number;
  left: number; top: number; width: number; height: number;
  button: number; buttons: number; pointerId: number; detail: number;
  shift: boolean; ctrl: boolean; alt: boolean; meta: boolean; editing: boolean;
}

type Service = (...args: any[]) => unknown;
// Bytes from the engine: copies with buffers of their own.
type Bytes = Uint8Array<ArrayBuffer>;

// SheetJS travels in the page gzipped, as base64 text in an inert element,
// and runs on first use: it would otherwise cost every start-up its parsing.
async function loadSheetJS(): Promise<any> {
  const w = window as any;
  const packed = document.getElementById('libSheetJS');
  if (!w.XLSX && packed?.textContent) {
    const res = await fetch(`data:application/gzip;base64,${packed.textContent}`);
    const text = await new Response(res.body!.pipeThrough(new DecompressionStream('gzip'))).text();
    if (!w.XLSX) {
      const run = document.createElement('script');
      run.textContent = text;  // the policy allows this text by its hash
      document.head.appendChild(run);
    }
  }
  return w.XLSX;
}

// The engine's Host::kNoWorkbookReader: the reader itself can't run.
const NO_WORKBOOK_READER = 'workbook reader unavailable';

// Every sheet of a workbook as rows of raw values (Host::readWorkbook). Each
// sheet's declared range is first shrunk to the cells present: a sheet
// declaring A1:G1048576 around two rows would otherwise cost seconds and
// megabytes of empty rows. Parsing stops just above `maxRows` rows; such a
// sheet comes back cut, without rows, with its declared size.
async function readWorkbook(bytes: Uint8Array, maxRows: number): Promise<string> {
  const XLSX = await loadSheetJS();
  if (!XLSX?.read || !XLSX.utils?.sheet_to_json) throw NO_WORKBOOK_READER;
  // SheetJS's share of a workbook's import, read by bench/table-timing.mjs.
  const start = performance.mark('corvela:workbook-read').startTime;
  const wb = XLSX.read(bytes, {
    type: 'array', cellDates: true, cellText: false, cellHTML: false, dense: true, sheetRows: maxRows + 1,
  });
  const sheets: Record<string, unknown[][]> = {};
  const info: Record<string, { rows: number; cut: boolean; merges: number[][] }> = {};
  for (const name of wb.SheetNames as string[]) {
    const ws = wb.Sheets[name];
    const data: any[][] = ws?.['!data'] ?? [];
    let r0 = Infinity, r1 = -1, c0 = Infinity, c1 = -1;
    data.forEach((row, r) => row?.forEach((cell, c) => {
      if (!cell || cell.t === 'z') return;
      if (r < r0) r0 = r;
      r1 = r;
      if (c < c0) c0 = c;
      if (c > c1) c1 = c;
    }));
    if (r1 < 0) {
      sheets[name] = [];
      info[name] = { rows: 0, cut: false, merges: [] };
      continue;
    }
    const cut = r1 >= maxRows;
    if (cut) {
      const full = XLSX.utils.decode_range(ws['!fullref'] ?? ws['!ref']);
      sheets[name] = [];
      info[name] = { rows: Math.max(full.e.r, r1) - r0 + 1, cut, merges: [] };
      continue;
    }
    ws['!ref'] = XLSX.utils.encode_range({ s: { r: r0, c: c0 }, e: { r: r1, c: c1 } });
    sheets[name] = XLSX.utils.sheet_to_json(ws, { header: 1, raw: true, defval: '', blankrows: true });
    const merges = ((ws['!merges'] ?? []) as { s: { r: number; c: number }; e: { r: number; c: number } }[])
      .map((m) => [m.s.r - r0, m.s.c - c0, m.e.r - r0, m.e.c - c0])
      .filter((m) => m[2] >= 0 && m[3] >= 0);
    info[name] = { rows: r1 - r0 + 1, cut, merges };
  }
  const two = (n: number) => String(n).padStart(2, '0');
  const answer = JSON.stringify({ SheetNames: wb.SheetNames, Sheets: sheets, Info: info,
    date1904: !!wb.Workbook?.WBProps?.date1904 },
  function (this: any, key: string, v: unknown) {
    const raw = this[key];  // before Date.toJSON turned it into text
    // The calendar day the browser shows for the cell.
    return raw instanceof Date
      ? { $date: `${String(raw.getFullYear()).padStart(4, '0')}-${two(raw.getMonth() + 1)}-${two(raw.getDate())}` }
      : v;
  });
  performance.measure('corvela:workbook', { start });
  return answer;
}

// The engine's kFetch* failure codes and limit.
const FETCH_ABORT = 'abort', FETCH_POLICY = 'policy', FETCH_OVERSIZE = 'oversize';
const FETCH_MAX_BYTES = 16 << 20;

// Where a provider call may go: https, or plain http on this computer only
// (the key and the case text never cross the network in clear), as the
// page's policy allows. Checked before that policy would refuse, so nothing
// is logged.
const LOOPBACK = new Set(['localhost', '127.0.0.1']);
function fetchAllowed(url: string): boolean {
  try {
    const u = new URL(url);
    return u.protocol === 'https:' || (u.protocol === 'http:' && LOOPBACK.has(u.hostname));
  } catch { return false; }
}

// The body as text, given up past the limit: a huge reply never fills memory.
async function readCapped(res: Response, ctl: AbortController): Promise<string> {
  if (Number(res.headers.get('content-length') ?? 0) > FETCH_MAX_BYTES) { ctl.abort(); throw FETCH_OVERSIZE; }
  const reader = res.body?.getReader();
  if (!reader) return '';
  const parts: Uint8Array[] = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.byteLength;
    if (size > FETCH_MAX_BYTES) { ctl.abort(); throw FETCH_OVERSIZE; }
    parts.push(value);
  }
  const all = new Uint8Array(size);
  let at = 0;
  for (const p of parts) { all.set(p, at); at += p.byteLength; }
  return utf8.decode(all);
}

// This profile's own AES-GCM key: made on first use, not exportable, kept as
// a CryptoKey in a database of its own (the projects' database is untouched).
async function loadDeviceKey(): Promise<CryptoKey> {
  const db = await new Promise<IDBDatabase>((ok, fail) => {
    const r = indexedDB.open('corvela-keys', 1);
    r.onupgradeneeded = () => { if (!r.result.objectStoreNames.contains('keys')) r.result.createObjectStore('keys'); };
    r.onsuccess = () => ok(r.result);
    r.onerror = () => fail(r.error);
    r.onblocked = () => fail(new Error('abertura bloqueada'));
  });
  const inStore = (mode: IDBTransactionMode) => db.transaction('keys', mode).objectStore('keys');
  const run = <T>(r: IDBRequest<T>) =>
    new Promise<T>((ok, fail) => { r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
  try {
    const kept = await run(inStore('readonly').get('device'));
    if (kept instanceof CryptoKey) return kept;
    const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
    await run(inStore('readwrite').put(key, 'device'));
    return key;
  } finally { db.close(); }
}

// The empty id names the root element (its theme attribute).
const byId = (id: string) => (id ? document.getElementById(id) : document.documentElement);
// The animation by which moveLayer holds each moved element.
const moves = new Map<Element, Animation>();

const utf8 = new TextDecoder();

// Drawn map elements by layer and data-id, indexed once per rebuild of a
// layer so that touching one element never searches the others.
const drawn = new Map<string, { layer: Element; byData: Map<string, Element> }>();
function drawnAt(layer: string, dataId: string): Element | undefined {
  const el = byId(layer);
  if (!el) return undefined;
  let index = drawn.get(layer);
  if (!index || index.layer !== el) {
    index = { layer: el, byData: new Map() };
    for (const child of el.children) index.byData.set(child.getAttribute('data-id') ?? '', child);
    drawn.set(layer, index);
  }
  return index.byData.get(dataId);
}

// A select naming a template (data-opts) carries only its chosen option until
// the user first reaches it; then it takes the template's options, the choice
// kept. Run before the browser opens the select's list.
export function fillChoices(e: Event) {
  const select = e.target;
  if (!(select instanceof HTMLSelectElement) || !select.dataset.opts) return;
  const list = document.getElementById(select.dataset.opts);
  delete select.dataset.opts;
  if (!(list instanceof HTMLTemplateElement)) return;
  const chosen = select.value;
  select.replaceChildren(list.content.cloneNode(true));
  select.value = chosen;
}

export function makeHost(engine: () => EngineModule) {
  const timers = new Map<number, number>();
  const frames = new Map<number, number>();
  const fetches = new Map<number, AbortController>();
  let db: IDBDatabase | null = null;

  const reply = (token: number, ok: boolean, data: unknown = '', error = '') =>
    engine().resolve(token, ok, data, error);
  const errorText = (e: unknown) => (e instanceof Error ? `${e.name}: ${e.message}` : String(e));

  // IndexedDB requests as promises; a failed or blocked opening is an answer, not a throw.
  const request = <T>(r: IDBRequest<T>) =>
    new Promise<T>((ok, fail) => { r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
  const projects = (mode: IDBTransactionMode) => {
    if (!db) throw new Error('banco não aberto');
    return db.transaction('projects', mode).objectStore('projects');
  };

  const openStore = () => new Promise<string>((ok, fail) => {
    const r = indexedDB.open('corvela', 1);
    r.onupgradeneeded = () => { if (!r.result.objectStoreNames.contains('projects')) r.result.createObjectStore('projects', { keyPath: 'id' }); };
    r.onsuccess = () => { db = r.result; performance.mark('corvela:store'); ok('true'); };
    r.onerror = () => fail(r.error);
    r.onblocked = () => fail(new Error('abertura bloqueada'));
  });
  // The store opens while the engine compiles; the engine's first request
  // takes this answer.
  let opening: Promise<string> | null = openStore();
  opening.catch(() => {});  // the engine hears the failure when it asks

  // The one file input every picker reuses, and the files it gave last.
  let picker: HTMLInputElement | null = null;
  let picked: File[] = [];
  const pickFiles = (accept: string, multiple: boolean) => new Promise<string>((ok) => {
    if (!picker) {
      picker = document.createElement('input');
      picker.type = 'file';
      picker.hidden = true;
      document.body.appendChild(picker);
    }
    const input = picker;
    input.accept = accept;
    input.multiple = multiple;
    input.value = '';
    const done = () => {
      picked = [...(input.files ?? [])];
      ok(JSON.stringify(picked.map((f) => ({ name: f.name, type: f.type, size: f.size }))));
    };
    input.onchange = done;
    input.oncancel = done;
    input.click();
  });

  // Square crop of the middle, never enlarged, as a JPEG data URL.
  const resizeImage = async (bytes: Uint8Array, side: number, quality: number) => {
    const url = URL.createObjectURL(new Blob([bytes as BlobPart]));
    try {
      const img = new Image();
      img.src = url;
      await img.decode();
      const scale = Math.min(1, side / Math.min(img.naturalWidth, img.naturalHeight));
      const w = Math.round(img.naturalWidth * scale), h = Math.round(img.naturalHeight * scale);
      const s = Math.min(w, h);
      const canvas = document.createElement('canvas');
      canvas.width = canvas.height = s;
      canvas.getContext('2d')!.drawImage(img, (s - w) / 2, (s - h) / 2, w, h);
      return canvas.toDataURL('image/jpeg', quality);
    } finally {
      URL.revokeObjectURL(url);
    }
  };

  // The map's picture as PNG: the SVG drawn on a white canvas of w × h
  // pixels. A failure answers its kind, "load" or "canvas", which the engine
  // words; the object address is released on every path.
  const svgToPng = async (svg: Uint8Array, w: number, h: number) => {
    const url = URL.createObjectURL(new Blob([svg as BlobPart], { type: 'image/svg+xml;charset=utf-8' }));
    try {
      const img = new Image();
      img.src = url;
      try { await img.decode(); } catch { throw 'load'; }
      let blob: Blob | null = null;
      try {
        const canvas = document.createElement('canvas');
        canvas.width = w;
        canvas.height = h;
        const ctx = canvas.getContext('2d')!;
        ctx.fillStyle = '#ffffff';
        ctx.fillRect(0, 0, w, h);
        // A canvas larger than the browser holds stays blank without an
        // error: its far corner reads back opaque only if it took its size.
        if (ctx.getImageData(w - 1, h - 1, 1, 1).data[3] !== 255) throw 0;
        ctx.drawImage(img, 0, 0, w, h);
        blob = await new Promise<Blob | null>((ok) => canvas.toBlob(ok, 'image/png'));
      } catch { throw 'canvas'; }
      if (!blob) throw 'canvas';
      return new Uint8Array(await blob.arrayBuffer());
    } finally {
      URL.revokeObjectURL(url);
    }
  };

  // Derived keys stay inside Web Crypto, not exportable; the engine holds
  // only their handles until it forgets them.
  const keys = new Map<string, CryptoKey>();
  let keySeq = 0;
  const keyOf = (handle: string) => {
    const k = keys.get(handle);
    if (!k) throw new Error('chave esquecida');
    return k;
  };

  const services: Record<string, Service> = {
    pickFiles,
    deriveKey: async (password: Bytes, salt: Bytes, iterations: number) => {
      const base = await crypto.subtle.importKey('raw', password, 'PBKDF2', false, ['deriveKey']);
      const key = await crypto.subtle.deriveKey({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations }, base,
        { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
      const handle = `k${++keySeq}`;
      keys.set(handle, key);
      return handle;
    },
    deviceKey: async () => {
      keys.set('device', await loadDeviceKey());
      return 'device';
    },
    aesEncrypt: async (handle: string, iv: Bytes, plain: Bytes) =>
      new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, keyOf(handle), plain)),
    aesDecrypt: async (handle: string, iv: Bytes, sealed: Bytes) =>
      new Uint8Array(await crypto.subtle.decrypt({ name: 'AES-GCM', iv }, keyOf(handle), sealed)),
    sha256: async (bytes: Bytes) => new Uint8Array(await crypto.subtle.digest('SHA-256', bytes)),
    readFile: async (index: number) => {
      const f = picked[index];
      if (!f) throw new Error('arquivo não escolhido');
      return new Uint8Array(await f.arrayBuffer());
    },
    resizeImage,
    svgToPng,
    dbOpen: () => {
      const p = opening ?? openStore();
      opening = null;
      return p;
    },
    dbAll: async () => JSON.stringify(await request(projects('readonly').getAll())),
    dbGet: async (id: string) => JSON.stringify((await request(projects('readonly').get(id))) ?? null),
    // Committed at once rather than when the task ends: a write started as
    // the page closes must not wait for a turn of the event loop it may not get.
    dbPut: async (json: string) => {
      const store = projects('readwrite');
      const put = store.put(JSON.parse(json));
      store.transaction.commit();
      await request(put);
      return '';
    },
    dbDelete: async (id: string) => { await request(projects('readwrite').delete(id)); return ''; },
    storagePersist: async () => String(await navigator.storage.persist()),
    storageEstimate: async () => JSON.stringify(await navigator.storage.estimate()),
    readWorkbook,
    copyText: async (text: string) => { await navigator.clipboard.writeText(text); return ''; },
    // No cookies, no referrer, and no redirect followed: the key goes only
    // where the engine sent it.
    fetch: async (token: number, req: string) => {
      const { url, method, headers, body } = JSON.parse(req);
      if (!fetchAllowed(url)) throw FETCH_POLICY;
      const ctl = new AbortController();
      fetches.set(token, ctl);
      try {
        const res = await fetch(url, {
          method, headers, body, signal: ctl.signal,
          credentials: 'omit', referrerPolicy: 'no-referrer', redirect: 'error', cache: 'no-store',
        });
        return JSON.stringify({ status: res.status, body: await readCapped(res, ctl) });
      } catch (e) {
        if (e === FETCH_OVERSIZE) throw e;
        throw ctl.signal.aborted ? FETCH_ABORT : e;
      } finally { fetches.delete(token); }
    },
  };

  const host: Record<string, (...args: any[]) => unknown> = {
    // --- Document
    setHtml(id: string, html: string | Uint8Array) {
      const e = byId(id);
      if (e) e.innerHTML = typeof html === 'string' ? html : utf8.decode(html);
      drawn.delete(id);
    },
    setClassAt(layer: string, dataId: string, cls: string, on: boolean) { drawnAt(layer, dataId)?.classList.toggle(cls, on); },
    setAttrAt(layer: string, dataId: string, name: string, value: string) { drawnAt(layer, dataId)?.setAttribute(name, value); },
    setHtmlAt(layer: string, dataId: string, html: string) {
      const old = drawnAt(layer, dataId);
      if (!old) return;
      old.insertAdjacentHTML('afterend', html);  // parsed in the layer's (SVG) context
      const fresh = old.nextElementSibling;
      old.remove();
      if (fresh) drawn.get(layer)?.byData.set(dataId, fresh);
    },
    setAttrsAt(layer: string, batch: string) {
      for (const rec of batch.split('\x1e')) {
        if (!rec) continue;
        const [dataId, child, name, value] = rec.split('\x1f');
        const el = drawnAt(layer, dataId);
        (child ? el?.children[+child] : el)?.setAttribute(name, value);
      }
    },
    setAttr(id: string, name: string, value: string) {
      byId(id)?.setAttribute(name, value);
      // The engine marks the page ready once its start-up has drawn the map.
      if (!id && name === 'data-ready') performance.mark('corvela:first-render');
    },
    removeAttr(id: string, name: string) { byId(id)?.removeAttribute(name); },
    setClass(id: string, cls: string, on: boolean) { byId(id)?.classList.toggle(cls, on); },
    setStyle(id: string, prop: string, value: string) { byId(id)?.style.setProperty(prop, value); },
    moveLayer(id: string, transform: string) {
      // A held animation runs on the compositor: a new transform each frame
      // neither repaints nor re-layers the element, as an inline style would.
      const el = byId(id);
      if (!el) return;
      moves.get(el)?.cancel();
      if (transform) moves.set(el, el.animate([{ transform }, { transform }], { duration: 864e5, fill: 'forwards' }));
      else moves.delete(el);
    },
    setValue(id: string, value: string) { const e = byId(id) as HTMLInputElement | null; if (e) e.value = value; },
    focus(id: string) { byId(id)?.focus({ preventScroll: true }); },
    focusFirst(id: string) {
      const box = byId(id);
      const el = box?.querySelector<HTMLElement>('[autofocus]') ??
        box?.querySelector<HTMLElement>('input:not([type=checkbox]), select, textarea');
      el?.focus();
    },
    selectText(id: string) { (byId(id) as HTMLInputElement | null)?.select(); },
    capturePointer(id: string, pointerId: number) {
      try { byId(id)?.setPointerCapture(pointerId); } catch { /* refused: moves outside are not seen */ }
    },
    windowSize: () => ({ w: window.innerWidth, h: window.innerHeight }),
    measure(id: string) {
      const e = byId(id);
      const r = e?.getBoundingClientRect();
      return { w: e?.clientWidth ?? 0, h: e?.clientHeight ?? 0, x: r?.left ?? 0, y: r?.top ?? 0 };
    },

    // --- Timers, frames, clock
    setTimer(token: number, ms: number) {
      timers.set(token, window.setTimeout(() => { timers.delete(token); reply(token, true); }, ms));
    },
    clearTimer(token: number) { clearTimeout(timers.get(token)); timers.delete(token); },
    requestFrame(token: number) {
      frames.set(token, requestAnimationFrame((t) => { frames.delete(token); reply(token, true, String(t)); }));
    },
    cancelFrame(token: number) { cancelAnimationFrame(frames.get(token) ?? 0); frames.delete(token); },
    now: () => performance.now(),
    epochMs: () => Date.now(),
    tzOffsetMinutes: (ms: number) => -new Date(ms).getTimezoneOffset(),
    random: () => Math.random(),

    // --- Local storage: failures are ignored
    lsGet(key: string) { try { return localStorage.getItem(key); } catch { return null; } },
    lsSet(key: string, value: string) { try { localStorage.setItem(key, value); } catch { /* full or refused */ } },
    lsRemove(key: string) { try { localStorage.removeItem(key); } catch { /* refused */ } },
    lsKeys() { try { return Object.keys(localStorage); } catch { return []; } },
    // Chromium's heap figure; other browsers have none.
    jsHeap: () => (performance as unknown as { memory?: { usedJSHeapSize: number } }).memory?.usedJSHeapSize ?? null,

    // --- Files, text, crypto, tabs
    download(bytes: Uint8Array, mime: string, name: string) {
      const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: mime }));
      const a = document.createElement('a');
      a.href = url; a.download = name; document.body.appendChild(a); a.click(); a.remove();
      setTimeout(() => URL.revokeObjectURL(url), 1500);
    },
    decodeText: (bytes: Uint8Array, encoding: string) => new TextDecoder(encoding).decode(bytes),
    randomBytes: (n: number) => crypto.getRandomValues(new Uint8Array(n)),
    hasCrypto: () => !!globalThis.crypto?.subtle,
    forgetKey(handle: string) { keys.delete(handle); },
    // A page of its own in a new tab, from a blob address. The tab gets no
    // handle back on this page; the address lives until the tab has surely
    // loaded it (released at once, the tab would find nothing).
    openTab(html: string, print: boolean) {
      const url = URL.createObjectURL(new Blob([html], { type: 'text/html;charset=utf-8' }));
      const tab = window.open(url, '_blank');
      if (!tab) { URL.revokeObjectURL(url); return false; }
      tab.opener = null;
      if (print) tab.addEventListener('load', () => tab.print(), { once: true });
      setTimeout(() => URL.revokeObjectURL(url), 60000);
      return true;
    },
    abortFetch(token: number) { fetches.get(token)?.abort(); },
    confirm: (text: string) => window.confirm(text),
    matchMedia: (q: string) => window.matchMedia(q).matches,
    reload() { location.reload(); },
    logError(message: string) { console.error(message); },

    // --- Every asynchronous service: answered later, never inside the call.
    async(name: string, token: number, ...args: unknown[]) {
      const run = services[name];
      const call = name === 'fetch' ? () => run(token, ...args) : () => run(...args);
      if (!run) { queueMicrotask(() => reply(token, false, '', `serviço indisponível: ${name}`)); return; }
      Promise.resolve().then(call).then(
        (data) => reply(token, true, data ?? ''),
        (e) => reply(token, false, '', errorText(e)));
    },
  };
  // A browser call that throws goes back into the engine as the engine's own
  // failure, where the command's guard reports it.
  for (const [name, fn] of Object.entries(host)) {
    host[name] = (...args: unknown[]) => {
      try { return fn(...args); } catch (e) { return engine().hostFailed(errorText(e)); }
    };
  }
  return host;
}
