import { FEED_HIGH_WATER, FEED_HOLD_MS, FEED_LOW_WATER, FEED_PIECE, TerminalFeed } from './terminal-feed';

/** A feed over a scripted emulator: writes are recorded, scheduled work and timers run when the test says. */
function scripted() {
  const writes: { data: string; done: () => void }[] = [];
  const tasks: (() => void)[] = [];
  const timers: (() => void)[] = [];
  const feed = new TerminalFeed(
    (data, done) => writes.push({ data, done }),
    (run) => tasks.push(run),
    (run) => timers.push(run),
  );
  const runTasks = () => tasks.splice(0).forEach((run) => run());
  return { feed, writes, runTasks, timers };
}

const settled = async (promise: Promise<void> | undefined) => {
  let done = false;
  void promise?.then(() => (done = true));
  await Promise.resolve();
  await Promise.resolve();
  return done;
};

describe('TerminalFeed', () => {
  it.each([
    ['joins the chunks of one task into one write', ['ab', 'cd', 'e'], ['abcde']],
    ['cuts a long run into pieces of at least the piece size', ['x'.repeat(FEED_PIECE - 1), 'yy', 'z'], ['x'.repeat(FEED_PIECE - 1) + 'yy', 'z']],
    ['writes a chunk larger than a piece whole', ['x'.repeat(FEED_PIECE * 2)], ['x'.repeat(FEED_PIECE * 2)]],
  ])('%s', (_, chunks, expected) => {
    const { feed, writes, runTasks } = scripted();
    for (const chunk of chunks) expect(feed.push(chunk)).toBeUndefined();
    expect(writes).toEqual([]);
    runTasks();
    expect(writes.map((w) => w.data)).toEqual(expected);
  });

  it('holds the source back above the high mark until the emulator is down to the low mark', async () => {
    const { feed, writes, runTasks } = scripted();
    const chunk = 'x'.repeat(FEED_PIECE);
    let hold: Promise<void> | undefined;
    for (let i = 0; i * FEED_PIECE <= FEED_HIGH_WATER; i++) hold = feed.push(chunk);
    expect(hold).toBeDefined();
    runTasks();
    // Output that comes while held gets the same promise.
    expect(feed.push('y')).toBe(hold);
    // The one character still queued counts too.
    const needed = writes.length - Math.floor((FEED_LOW_WATER - 1) / FEED_PIECE);
    writes.slice(0, needed - 1).forEach((w) => w.done());
    expect(await settled(hold)).toBe(false);
    writes[needed - 1].done();
    expect(await settled(hold)).toBe(true);
    expect(feed.push('z')).toBeUndefined();
  });

  it.each([
    ['after the longest hold', (t: ReturnType<typeof scripted>) => t.timers.forEach((run) => run())],
    ['when closed, and then writes nothing more', (t: ReturnType<typeof scripted>) => t.feed.close()],
  ])('lets held output go on %s', async (_, end) => {
    const t = scripted();
    const hold = t.feed.push('x'.repeat(FEED_HIGH_WATER + 1));
    expect(hold).toBeDefined();
    end(t);
    expect(await settled(hold)).toBe(true);
    expect(FEED_HOLD_MS).toBeGreaterThan(0);
  });

  it('writes nothing once closed', () => {
    const { feed, writes, runTasks } = scripted();
    feed.push('a');
    feed.close();
    runTasks();
    expect(feed.push('b')).toBeUndefined();
    runTasks();
    expect(writes).toEqual([]);
  });
});
