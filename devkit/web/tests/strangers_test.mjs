// What a stranger may do to the page's server: requests that no browser sends, byte by byte.

import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {readdirSync, readFileSync} from 'node:fs';
import {connect} from 'node:net';
import {join} from 'node:path';
import {gzipSync} from 'node:zlib';
import {runSteps, waitFor} from './browser.mjs';
import {childrenOf, Server} from './server.mjs';

const kConnections = 64; // that are open at most
const kRequestMs = 10_000; // until a request must be there
const kSlackMs = 4_000;

const server = new Server();
let url;
let port;

// Sends it, and gives all that comes until the other side closes, with how long that took.
function talk(...pieces) {
    return new Promise(resolve => {
        const beginMs = Date.now();
        const socket = connect(port, '127.0.0.1');
        let text = '';
        socket.setNoDelay();
        socket.on('data', data => text += data.toString('latin1'));
        socket.on('error', () => {}); // it is closed in the middle of what is sent
        socket.on('close', () => resolve({text, status: +(text.match(/^HTTP\/1.1 (\d+)/)?.[1] ?? 0),
            ms: Date.now() - beginMs}));
        for (const piece of pieces)
            socket.write(piece);
    });
}

const request = (path, headers = {}, method = 'GET') => [`${method} ${path} HTTP/1.1`,
    ...Object.entries({Host: `127.0.0.1:${port}`, Connection: 'close', ...headers}).map(pair => pair.join(': ')),
    '', ''].join('\r\n');
const get = (path, headers) => talk(request(path, headers));

const statusOf = name => +readFileSync(`/proc/${server.host.pid}/status`, 'utf8').match(`${name}:\\s+(\\d+)`)[1];
const openSockets = () => readFileSync('/proc/net/tcp', 'utf8').split('\n').filter(line => {
    const [, local, , state] = line.trim().split(/\s+/);
    return state === '01' && parseInt(local.split(':')[1], 16) === port;
}).length;

const steps = {
    async 'a page that is served'() {
        url = await server.startHost('--page', '0');
        port = +new URL(url).port;
    },

    async 'a port is left to the one that has it'() {
        const {status, output} = spawnSync(process.env.TAVO_HOST_FILE, ['--plugin', process.env.TAVO_PLUGIN_FILE,
            '--work-dir', server.path('files'), '--page', String(port)], {encoding: 'utf8', timeout: 20_000});
        assert.equal(status, 2);
        assert.match(output.join(''), new RegExp(`cannot be served at 127.0.0.1:${port}`));
    },

    async 'only names that the page is served at'() {
        const answers = {};
        for (const host of [`127.0.0.1:${port}`, 'localhost', '127.evil.example', `evil.example:${port}`, '0.0.0.0'])
            answers[host] = (await get('/', {Host: host})).status;
        assert.deepEqual(Object.values(answers), [200, 200, 421, 421, 421]);
        assert.equal((await talk('GET / HTTP/1.0\r\n\r\n')).status, 421);
    },

    async 'a body that is too long is refused, and not kept'() {
        const megabytes = Array(200).fill(Buffer.alloc(1 << 20, 'x'));
        const chunk = Buffer.concat([Buffer.from('100000\r\n'), megabytes[0], Buffer.from('\r\n')]);
        const before = statusOf('VmHWM');
        for (const path of ['/api/cameras', '/api/nothing']) {
            for (const method of ['POST', 'PUT', 'DELETE']) {
                assert.equal((await talk(request(path, {'Content-Length': 200 << 20}, method), ...megabytes)).status, 413);
                if (method === 'DELETE')
                    continue; // has a body only if it says its length: no other is read
                assert.equal((await talk(request(path, {'Transfer-Encoding': 'chunked'}, method),
                    ...megabytes.map(() => chunk))).status, 413, `${method} ${path} in chunks`);
            }
            const bomb = gzipSync(Buffer.alloc(200 << 20));
            assert.ok((await talk(request(path, {'Content-Encoding': 'gzip', 'Content-Length': bomb.length}, 'POST'),
                bomb)).status >= 400);
        }
        const grownMb = (statusOf('VmHWM') - before) / 1024;
        assert.ok(grownMb < 100, `the host's memory grew by ${grownMb} MB`);
        // What fits goes through, and so does what follows it on the same connection.
        const body = JSON.stringify({name: 'x'.repeat(900_000), source: ''});
        const {text} = await talk(request('/api/cameras', {'Content-Length': body.length, Connection: 'keep-alive'}, 'POST'),
            body, request('/icon.svg'));
        assert.deepEqual(text.match(/HTTP\/1.1 \d+/g), ['HTTP/1.1 400', 'HTTP/1.1 200']);
    },

    async 'what is not the page is not served'() {
        for (const path of ['/', '/index.html', '/js/main.js', '/js/dialog/items.js', '/style.css', '/icon.svg'])
            assert.equal((await get(path)).status, 200, path);
        for (const path of ['/tests/page_test.mjs', '/CMakeLists.txt', '/js/', '/js/dialog', '/../web/index.html',
            '/%2e%2e/host/main.cpp', '/js/..%2findex.html', '//etc/passwd', '/.', '/index.html%00'])
            assert.equal((await get(path)).status, 404, path);
    },

    async 'a password is shown nowhere'() {
        const source = 'rtsp://admin:s3cretA@127.0.0.1:1/stream?password=s3cretB';
        const body = JSON.stringify({name: 'Gate', source});
        const {text} = await talk(request('/api/cameras', {'Content-Length': body.length}, 'POST'), body);
        const {id} = JSON.parse(text.split('\r\n\r\n')[1]);
        const shown = 'rtsp://***@127.0.0.1:1/stream?password=***';
        await waitFor('the host to say that it is not there', () => server.output('host').includes(`${shown}: `));

        const stream = await fetch(`${url}api/stream?pictures=none`);
        let told = '';
        for await (const piece of stream.body) {
            told += Buffer.from(piece).toString('latin1');
            if (told.includes('"kind":"status"') && told.includes(shown))
                break;
        }
        const texts = {told, log: server.output('host')};
        for (const path of ['/api/cameras', '/api/board', `/api/cameras/${id}/settings`])
            texts[path] = (await get(path)).text;
        for (const pid of [server.host.pid, ...childrenOf(server.host.pid)])
            texts[`command line of ${pid}`] = readFileSync(`/proc/${pid}/cmdline`, 'latin1');
        for (const file of readdirSync(server.folder, {recursive: true, withFileTypes: true})) {
            if (file.isFile() && !file.name.startsWith('records.db'))
                texts[file.name] = readFileSync(join(file.parentPath ?? file.path, file.name), 'latin1');
        }
        assert.ok(texts['/api/cameras'].includes(shown));
        for (const [where, text] of Object.entries(texts))
            assert.doesNotMatch(text, /s3cret/, where);
        assert.equal((await talk(request(`/api/cameras/${id}`, {}, 'DELETE'))).status, 200);
    },

    async 'of many ranges one is answered'() {
        const whole = readFileSync(new URL('../style.css', import.meta.url), 'latin1');
        const {text, status} = await get('/style.css', {Range: `bytes=1-3,${'0-,'.repeat(1000)}5-6`});
        assert.equal(status, 206);
        assert.match(text, new RegExp(`Content-Range: bytes 1-3/${whole.length}`));
        assert.equal(text.split('\r\n\r\n')[1], whole.slice(1, 4));
    },

    async 'a request must be there in time, and who is idle makes room'() {
        const silent = talk();
        const half = talk('GET / HTTP/1.1\r\nHost: 12');
        const withoutBody = talk(request('/api/cameras', {'Content-Length': 10}, 'POST'), '{');
        const afterAnswer = talk(request('/icon.svg', {Connection: 'keep-alive'}));
        const drip = new Promise(resolve => {
            const beginMs = Date.now();
            const socket = connect(port, '127.0.0.1');
            const timer = setInterval(() => socket.write('x'), 500);
            socket.on('error', () => {});
            socket.on('close', () => {
                clearInterval(timer);
                resolve({ms: Date.now() - beginMs});
            });
        });
        for (const [name, {ms}] of Object.entries({silent: await silent, half: await half,
            withoutBody: await withoutBody, afterAnswer: await afterAnswer, drip: await drip}))
            assert.ok(ms > kRequestMs - 1000 && ms < kRequestMs + kSlackMs, `${name}: closed after ${ms} ms`);

        const idle = Array.from({length: kConnections + 20}, () => talk());
        await waitFor('all of them', () => openSockets() >= kConnections - 1);
        const {ms, status} = await get('/icon.svg');
        assert.equal(status, 200);
        assert.ok(ms < kSlackMs, `answered after ${ms} ms`);
        assert.ok(openSockets() <= kConnections);
        await Promise.all(idle);
    },

    async 'more pages than there is room for'() {
        const streams = Array.from({length: kConnections}, () => {
            const socket = connect(port, '127.0.0.1');
            socket.write(request('/api/stream?pictures=none'));
            return new Promise(resolve => socket.once('data', () => resolve(socket)));
        });
        const open = await Promise.all(streams);
        assert.equal((await get('/icon.svg')).status, 503);
        for (const socket of open)
            socket.destroy();
        await waitFor('room again', async () => (await get('/icon.svg')).status === 200);
    },
};

await runSteps(server, steps);
