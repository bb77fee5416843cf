// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// The receiver's dashboard. Everything it shows comes from payloads that
// anyone may have sent, so text only ever reaches the page as textContent
// and through visible(); nothing is parsed as HTML.
'use strict';

(function () {
    const pollMs = 2000;
    const pageSize = 25;
    const maxDays = 120;
    const colours = ['#2f6f9f', '#d08a2e', '#4f9a62', '#a4508b', '#6b6fb5', '#b5523b', '#3c9a9a', '#8c8c3a'];

    // The token leaves the address at once. The page's own requests carry
    // the HttpOnly cookie the server set with the page instead, so no copy
    // of the token stays where a script could read it.
    const params = new URLSearchParams(location.search);
    if (params.has('token')) {
        params.delete('token');
        const rest = params.toString();
        history.replaceState(null, '', location.pathname + (rest ? '?' + rest : '') + location.hash);
    }

    // Control characters and direction overrides shown as escapes, so a
    // value cannot hide or reorder what stands around it: the receiver fills
    // in the characters that --list escapes in a terminal (displaytext.cpp).
    const hiddenCharacters = new RegExp('@HIDDEN_CHARACTERS@', 'g');
    const escape = (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0');
    function visible(text, keepLineBreaks) {
        return String(text).replace(hiddenCharacters,
            (c) => (keepLineBreaks && (c === '\n' || c === '\t') ? c : escape(c)));
    }

    function element(tag, text, className) {
        const node = document.createElement(tag);
        if (text !== undefined && text !== null)
            node.textContent = visible(text);
        if (className)
            node.className = className;
        return node;
    }

    async function api(path) {
        const response = await fetch(path, { credentials: 'same-origin', cache: 'no-store' });
        const body = await response.json().catch(() => ({}));
        if (!response.ok)
            throw new Error(body.error || (response.status + ' ' + response.statusText));
        return body;
    }

    function localTime(iso) {
        if (!iso)
            return '—';
        const time = new Date(iso);
        return isNaN(time) ? iso : time.toLocaleString();
    }

    const state = {
        selected: null,
        products: null,   // the product list as shown, as JSON text
        shown: null,      // "count/latest" of the selected product as shown
        surveys: null,    // the announced surveys as shown, as JSON text
        next: null,       // id for the next page of older submissions
        open: new Set(),  // ids of the submissions whose JSON is open
        charts: new Map(),
    };

    function chart(canvas, key, horizontal) {
        let existing = state.charts.get(key);
        if (existing)
            return existing;
        existing = new Chart(canvas, {
            type: 'bar',
            data: {
                labels: [],
                datasets: [{
                    data: [],
                    backgroundColor: colours[state.charts.size % colours.length],
                    maxBarThickness: horizontal ? 20 : 40,
                }],
            },
            options: {
                indexAxis: horizontal ? 'y' : 'x',
                animation: false,
                responsive: true,
                maintainAspectRatio: false,
                plugins: { legend: { display: false } },
                scales: {
                    x: { beginAtZero: true, ticks: { precision: 0 } },
                    y: { beginAtZero: true, ticks: { precision: 0 } },
                },
            },
        });
        state.charts.set(key, existing);
        return existing;
    }

    function setData(instance, labels, values) {
        instance.data.labels = labels.map(visible);
        instance.data.datasets[0].data = values;
        instance.update('none');
    }

    function everyDay(days) {
        if (days.length === 0)
            return { labels: [], values: [] };
        const counts = new Map(days.map((d) => [d.day, d.count]));
        const labels = [];
        const day = new Date(days[days.length - 1].day + 'T00:00:00Z');
        const first = new Date(days[0].day + 'T00:00:00Z');
        while (day >= first && labels.length < maxDays) {
            labels.unshift(day.toISOString().slice(0, 10));
            day.setUTCDate(day.getUTCDate() - 1);
        }
        return { labels, values: labels.map((label) => counts.get(label) || 0) };
    }

    function renderProducts(products) {
        // Rebuilt only on a change, so a focused button keeps its focus.
        const text = JSON.stringify([state.selected, products]);
        if (text === state.products)
            return;
        state.products = text;
        const list = document.getElementById('products');
        list.replaceChildren();
        document.getElementById('no-products').hidden = products.length > 0;
        for (const product of products) {
            const item = document.createElement('li');
            const button = element('button', null, product.id === state.selected ? 'selected' : '');
            button.type = 'button';
            button.append(element('span', product.id, 'name'), element('span', product.submissions, 'count'));
            button.setAttribute('aria-pressed', String(product.id === state.selected));
            button.addEventListener('click', () => {
                if (state.selected === product.id)
                    return;
                state.selected = product.id;
                state.shown = null;
                state.open.clear();
                refresh();
            });
            item.append(button);
            list.append(item);
        }
    }

    function renderSummary(summary) {
        document.getElementById('product').hidden = false;
        document.getElementById('product-title').textContent = visible(summary.product);
        document.getElementById('product-count').textContent = summary.submissions;
        document.getElementById('product-first').textContent = localTime(summary.firstReceived);
        document.getElementById('product-last').textContent = localTime(summary.lastReceived);

        const days = everyDay(summary.days);
        setData(chart(document.getElementById('chart-days'), 'days'), days.labels, days.values);
        setData(chart(document.getElementById('chart-modes'), 'modes'),
            summary.modes.map((m) => m.mode), summary.modes.map((m) => m.count));

        const container = document.getElementById('fields');
        for (const field of summary.fields) {
            let figure = document.getElementById('field-' + field.key);
            if (!figure) {
                figure = element('figure', null, 'chart');
                figure.id = 'field-' + field.key;
                const caption = element('figcaption', field.title);
                const box = element('div', null, 'canvas-box');
                const canvas = document.createElement('canvas');
                canvas.setAttribute('aria-label', field.title);
                box.append(canvas);
                figure.append(caption, box, element('p', 'Not reported by any submission.', 'empty'));
                container.append(figure);
            }
            const labels = field.values.map((v) => v.value);
            const values = field.values.map((v) => v.count);
            if (field.other > 0) {
                labels.push('other values');
                values.push(field.other);
            }
            const box = figure.querySelector('.canvas-box');
            box.hidden = field.reported === 0;
            figure.querySelector('.empty').hidden = field.reported !== 0;
            box.style.height = (48 + 26 * Math.max(labels.length, 1)) + 'px';
            setData(chart(figure.querySelector('canvas'), 'field-' + field.key, true), labels, values);
        }
    }

    function submissionRows(submission) {
        const row = element('tr', null, 'submission');
        row.tabIndex = 0;
        row.dataset.id = submission.id;
        row.append(element('td', submission.id), element('td', localTime(submission.received)),
            element('td', submission.mode), element('td', Object.keys(submission.payload || {}).join(', ') || '—'));
        const detail = element('tr', null, 'detail');
        const cell = element('td');
        cell.colSpan = 4;
        const json = element('pre');
        // The text that was sent: parsed again it could lose digits or keys.
        json.textContent = visible(submission.text, true);
        cell.append(json);
        detail.append(cell);
        const show = (open) => {
            detail.hidden = !open;
            row.setAttribute('aria-expanded', String(open));
            if (open)
                state.open.add(submission.id);
            else
                state.open.delete(submission.id);
        };
        show(state.open.has(submission.id));
        const toggle = () => show(detail.hidden);
        row.addEventListener('click', toggle);
        row.addEventListener('keydown', (event) => {
            if (event.key === 'Enter' || event.key === ' ') {
                event.preventDefault();
                toggle();
            }
        });
        return [row, detail];
    }

    function renderSubmissions(page, append) {
        const body = document.querySelector('#submissions tbody');
        if (!append)
            body.replaceChildren();
        for (const submission of page.submissions)
            body.append(...submissionRows(submission));
        state.next = page.next;
        document.getElementById('older').hidden = page.next === null;
    }

    function renderSurveys(surveys) {
        const text = JSON.stringify(surveys);
        if (text === state.surveys)
            return;
        state.surveys = text;
        const body = document.querySelector('#surveys tbody');
        body.replaceChildren();
        document.getElementById('no-surveys').hidden = surveys.length > 0;
        document.getElementById('surveys').hidden = surveys.length === 0;
        for (const survey of surveys) {
            const row = document.createElement('tr');
            const get = (name) => (survey && typeof survey === 'object' && survey[name] !== undefined
                ? (typeof survey[name] === 'string' ? survey[name] : JSON.stringify(survey[name])) : '—');
            row.append(element('td', survey && survey.uuid !== undefined ? get('uuid') : get('id')),
                element('td', get('url')), element('td', get('target') || '(every installation)', 'code'));
            body.append(row);
        }
    }

    function product(path) {
        return 'api/products/' + encodeURIComponent(state.selected) + '/' + path;
    }

    // One refresh at a time; a click during one asks for another right after it.
    let timer = null;
    let running = false;
    let again = false;
    async function refresh() {
        if (running) {
            again = true;
            return;
        }
        running = true;
        clearTimeout(timer);
        const status = document.getElementById('status');
        try {
            const [products, surveys] = await Promise.all([api('api/products'), api('api/surveys')]);
            const list = products.products;
            if (!list.some((p) => p.id === state.selected)) {
                state.selected = list.length ? list[0].id : null;
                state.shown = null;
            }
            renderProducts(list);
            renderSurveys(surveys.surveys);
            const current = list.find((p) => p.id === state.selected);
            if (!current) {
                document.getElementById('product').hidden = true;
            } else if (state.shown !== current.submissions + '/' + current.latest) {
                const [summary, page] = await Promise.all([api(product('summary')),
                    api(product('submissions?limit=' + pageSize))]);
                renderSummary(summary);
                renderSubmissions(page, false);
                state.shown = current.submissions + '/' + current.latest;
            }
            const total = list.reduce((sum, p) => sum + p.submissions, 0);
            status.textContent = total + (total === 1 ? ' submission' : ' submissions')
                + ' · updated ' + new Date().toLocaleTimeString();
            status.className = '';
        } catch (error) {
            status.textContent = 'Cannot reach the receiver: ' + visible(error.message);
            status.className = 'error';
        }
        running = false;
        timer = setTimeout(refresh, again ? 0 : pollMs);
        again = false;
    }

    document.getElementById('older').addEventListener('click', async () => {
        if (state.next === null)
            return;
        try {
            renderSubmissions(await api(product('submissions?limit=' + pageSize + '&before=' + state.next)), true);
        } catch (error) {
            document.getElementById('status').textContent = visible(error.message);
        }
    });

    Chart.defaults.font.family = getComputedStyle(document.body).fontFamily;
    refresh();
})();
